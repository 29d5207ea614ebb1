/*
 * Checks the usage log: how figures are rounded, when launches are counted and reported, what each
 * kind of message carries and how plug-ins are named in it. The fixture puts its own store, clock,
 * message observer and log sink in place, so a test moves time by assigning the clock member and
 * reads the results from the recorded messages, the log lines and the store. These hooks and the
 * switch for logging last beyond a test, so they have to be put back after each one.
 */
#include <Talvex/Application/QVUsageLogging.h>

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>

#include <extenda/ADNAddonry.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// In seconds, the unit of the fake clock and of the stored week start.
constexpr double kDay = 86400.0;

/// A temporary configuration folder, a fake clock, a message recorder and a
/// log capture that keeps the level of every line.
class QVUsageLoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and is
        // copied to folder only afterwards.
        char pattern[] = "/tmp/qvusage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        store = std::make_unique<rt::UserDefaults>(folder);
        QVMsgTracerSetUserDefaults(store.get());
        // The lambda reads the member at each call, so assigning clock in a test takes effect at
        // once.
        QVMsgTracerSetClock([this] { return clock; });
        QVMsgTracerSetMessageObserver([this](const QVMsgTracerMessage& m) { sent.push_back(m); });
        QVMsgTracerEnableLogging(true);
        previousLevel = rt::Log::minimumLevel();
        // Lowered so that debug lines reach the sink; otherwise the test that expects one line per
        // message could find none.
        rt::Log::setMinimumLevel(rt::LogLevel::Debug);
        previousSink = rt::Log::setSink([this](rt::LogLevel level, const std::string& text) { lines.push_back({level, text}); });
    }

    void TearDown() override
    {
        // The sink and the hooks hold a pointer to this fixture, so they are replaced before its
        // members are destroyed.
        rt::Log::setSink(previousSink);
        rt::Log::setMinimumLevel(previousLevel);
        QVMsgTracerSetMessageObserver({});
        QVMsgTracerSetClock({});
        // The log lets go of the store before reset() destroys it, and the folder goes last, after
        // the store that was opened on it.
        QVMsgTracerSetUserDefaults(nullptr);
        // One test installs a resolver that refers to a local variable, and another relies on
        // there being none.
        QVMsgTracerSetPluginResolver({});
        QVMsgTracerEnableLogging(true);
        store.reset();
        std::filesystem::remove_all(folder);
    }

    // A message without a domain gives an empty string, so the positions stay the same as in sent.
    std::vector<std::string> domains() const
    {
        std::vector<std::string> out;
        for (const auto& m : sent)
            out.push_back(m.value("domain").value_or(""));
        return out;
    }

    static std::string domain(const char* name) { return std::string(kQVMsgTracerDomainPrefix) + name; }

    std::string folder;
    std::unique_ptr<rt::UserDefaults> store;
    double clock = 1'700'000'000.0;
    std::vector<QVMsgTracerMessage> sent;
    std::vector<std::pair<rt::LogLevel, std::string>> lines;
    rt::Log::Sink previousSink;
    rt::LogLevel previousLevel = rt::LogLevel::Info;
};

TEST(QVUsageLoggingRounding, TwoSignificantDigits)
{
    // Values below 100 have two digits at most and stay as they are. Halves go away from zero, so
    // 125 gives 130 and -125 gives -130. A carry may add a digit: 9950 is 99.5 hundreds, which
    // becomes 100 hundreds, 10000.
    struct Row {
        double in;
        std::int64_t out;
    };
    const Row rows[] = {{0, 0},       {5, 5},       {99, 99},     {100, 100},   {101, 100},   {123, 120},
                        {125, 130},   {1234, 1200}, {1250, 1300}, {9950, 10000}, {-123, -120}, {-125, -130},
                        {57, 57},     {1235, 1200}, {999999, 1000000}};
    for (const Row& row : rows)
        EXPECT_EQ(QVMsgTracerRoundToTwoSignificantDigits(row.in), row.out) << row.in;
}

TEST_F(QVUsageLoggingTest, WeeklyLaunchCountAcrossWeekBoundaries)
{
    // First launch: count 1, week starts now, only the statistics.
    QVMsgTracerLogAppStats(3723.9, 1234.0);
    ASSERT_EQ(domains(), std::vector<std::string>{domain("app_stats")});
    // Both times are rounded to two significant digits: 3723.9 becomes 3700 and 1234 becomes 1200.
    EXPECT_EQ(sent[0].value("app_uptime"), "3700");
    EXPECT_EQ(sent[0].value("app_active_time"), "1200");
    EXPECT_FALSE(sent[0].has("summarize"));
    EXPECT_EQ(store->integerForKey(kQVMessageTracerLaunchCountKey), 1);
    EXPECT_EQ(store->doubleForKey(kQVMessageTracerLastLoggedWeekKey), clock);
    // Kept apart because clock moves on below, while the stored week start must not.
    const double weekStart = clock;

    // Within the week (exactly one week is not more than a week): counted only.
    for (double at : {kDay, 3 * kDay, 7 * kDay}) {
        sent.clear();
        // The offsets count from the week start and do not add up, so the launches fall on days 1,
        // 3 and 7.
        clock = weekStart + at;
        QVMsgTracerLogAppStats(1, 1);
        EXPECT_EQ(domains(), std::vector<std::string>{domain("app_stats")});
    }
    // One from the first launch and three from the loop.
    EXPECT_EQ(store->integerForKey(kQVMessageTracerLaunchCountKey), 4);
    EXPECT_EQ(store->doubleForKey(kQVMessageTracerLastLoggedWeekKey), weekStart);

    // Past the week: reported exactly below 100, count removed, week restarts.
    sent.clear();
    clock = weekStart + 7 * kDay + 1;
    QVMsgTracerLogAppStats(1, 1);
    ASSERT_EQ(domains(), (std::vector<std::string>{domain("launch_count"), domain("app_stats")}));
    // The launch that finds the week over is counted before the report, so 4 stored launches give
    // 5.
    EXPECT_EQ(sent[0].value("app_launch_count"), "5");
    // The key is removed, not set to zero, and the launch just reported is not carried into the
    // new week.
    EXPECT_TRUE(store->objectForKey(kQVMessageTracerLaunchCountKey).isNull());
    EXPECT_EQ(store->doubleForKey(kQVMessageTracerLastLoggedWeekKey), clock);

    // Stored counts eight days later: rounded from 100 on.
    struct Row {
        std::int64_t stored;
        const char* reported;
    };
    // The current launch is added before rounding: 99 becomes 100, 100 becomes 101 and is reported
    // as 100, and 1234 becomes 1235 and is reported as 1200.
    for (const Row& row : {Row{57, "58"}, Row{98, "99"}, Row{99, "100"}, Row{100, "100"}, Row{1234, "1200"}}) {
        sent.clear();
        store->setInteger(kQVMessageTracerLaunchCountKey, row.stored);
        // Each report restarts the week at the current clock, so every row has to move on eight
        // days from the row before it.
        clock += 8 * kDay;
        QVMsgTracerLogAppStats(1, 1);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].value("app_launch_count"), row.reported) << row.stored;
        EXPECT_TRUE(store->objectForKey(kQVMessageTracerLaunchCountKey).isNull());
        EXPECT_EQ(store->doubleForKey(kQVMessageTracerLastLoggedWeekKey), clock);
    }
}

TEST_F(QVUsageLoggingTest, SwitchedOffSendsNothingAndCountsNothing)
{
    {
        // Each guard sets the switch and, at the end of its scope, puts back the value it found,
        // so guards can be nested.
        QVMsgTracerEnableSentry outer(true);
        {
            QVMsgTracerEnableSentry inner(false);
            EXPECT_FALSE(QVMsgTracerIsLoggingEnabled());
            QVMsgTracerLogAppStats(10, 10);
            QVMsgTracerLogFeatureUsage("Feature", nullptr);
            QVMsgTracerLogUIUsage("a", "b", "c");
            QVMsgTracerLogTextLanguage("a", 3, "b", "c");
        }
        EXPECT_TRUE(QVMsgTracerIsLoggingEnabled());
        // Changed by hand inside the outer guard, so that its restoring has something to undo.
        QVMsgTracerEnableLogging(false);
    }
    EXPECT_TRUE(QVMsgTracerIsLoggingEnabled());  // the outer guard restores what it found
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(lines.empty());
    // The launch is not counted for later either: the key was never written.
    EXPECT_TRUE(store->objectForKey(kQVMessageTracerLaunchCountKey).isNull());
}

TEST_F(QVUsageLoggingTest, MessagesStayLocalAsDebugLines)
{
    QVMsgTracerLogFeatureUsage("Add Behavior", nullptr);
    QVMsgTracerLogFeatureUsage("Add Filter", "Blur");
    QVMsgTracerLogMediaUsage("video", "mov", "h264", 1920, 1080);
    QVMsgTracerLogShareRenderSettings("Quality", 2);
    QVMsgTracerLogTextLanguage("Latin", 123, "en", "Helvetica");
    QVMsgTracerLogPlexaEffectUsageV2("a", "b", "c", "d");
    QVMsgTracerLogShareDestination("File");
    QVMsgTracerLogNewProjectInfo("Unknown Type", "HD", 300, 1920, 1080, 25);
    QVMsgTracerLogNewProjectInfo("Plexa Project", "HD 1080", 1234, 1920, 1080, 29.97);
    QVMsgTracerLogNewProjectInfo("Classic Lower Third", "HD 1080", 10, 1920, 1080, 25);

    // Ten calls give nine messages, because the project with "Unknown Type" is not reported. The
    // indexes from 7 on are therefore one behind the calls.
    ASSERT_EQ(sent.size(), 9u);
    // The pairs hold the full key names with this prefix, while value() is asked for the short
    // name.
    const std::string k = kQVMsgTracerKeyPrefix;
    // Without detail: signature and summarize only, in order.
    EXPECT_EQ(sent[0].pairs, (std::vector<std::pair<std::string, std::string>>{
                                 {k + "domain", domain("feature_usage")}, {k + "signature", "Add Behavior"}, {k + "summarize", "YES"}}));
    EXPECT_EQ(sent[1].value("signature2"), "Blur");
    EXPECT_EQ(sent[2].value("media_width"), "1920");
    EXPECT_EQ(sent[3].value("domain"), domain("ui.usage"));
    EXPECT_EQ(sent[3].value("signature2"), "Share Render Settings");
    EXPECT_EQ(sent[3].value("signature3"), "2");
    // The text length is rounded like the other figures: 123 becomes 120.
    EXPECT_EQ(sent[4].value("value"), "120");
    EXPECT_EQ(sent[5].value("result"), "d");
    EXPECT_EQ(sent[7].value("project_duration"), "1200");
    // The frame rate keeps six decimals and is not rounded to two digits, unlike the duration,
    // where 1234 became 1200.
    EXPECT_EQ(sent[7].value("project_frame_rate"), "29.970000");
    EXPECT_EQ(sent[8].value("project_type"), "Classic Lower Third");

    // Nothing leaves the process: one debug line per message, nothing louder.
    ASSERT_EQ(lines.size(), sent.size());
    for (const auto& [level, text] : lines) {
        EXPECT_EQ(level, rt::LogLevel::Debug) << text;
        EXPECT_NE(text.find(kQVMsgTracerDomainPrefix), std::string::npos);
    }
}

TEST_F(QVUsageLoggingTest, MessageWithKeysStopsAtFirstNull)
{
    // The null value ends the list, so k2 is dropped along with its missing value, and k3 is not
    // reached.
    QVMsgTracerLogMsgWithKeys("d", "k1", "v1", "k2", static_cast<const char*>(nullptr), "k3", "v3", nullptr);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].pairs.size(), 2u);
    // The caller's pairs start at index 1 and keep their keys as given, without the key prefix.
    EXPECT_EQ(sent[0].pairs[1], (std::pair<std::string, std::string>{"k1", "v1"}));
}

TEST_F(QVUsageLoggingTest, ThirdPartyPluginUsage)
{
    QVMsgTracerPluginInfo info;
    info.foreignMaker = true;
    info.pluginUUID = "not a uuid";
    // The lambda refers to info, so the changes made to its fields below are what the next call
    // sees.
    QVMsgTracerSetPluginResolver([&info](QVObjectManipulator*) { return std::optional<QVMsgTracerPluginInfo>(info); });
    // The object is never touched for plug-ins; any non-null address will do.
    auto* object = reinterpret_cast<QVObjectManipulator*>(&info);

    // Another maker's plug-in is reported by its UUID, so with a string that is not one no message
    // is sent at all.
    QVMsgTracerLogExtendaUsage(object, "Apply Filter");
    EXPECT_TRUE(sent.empty());

    info.pluginUUID = "D4902242-F23A-49D4-8002-8A8991BF52FB";
    info.isPKPlugIn = true;
    QVMsgTracerLogExtendaUsage(object, "Apply Filter");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("domain"), domain("3rd_party_extenda_usage"));
    EXPECT_EQ(sent[0].value("signature"), info.pluginUUID);
    // The 3 goes with isPKPlugIn; the filter in the next test gives 2.
    EXPECT_EQ(sent[0].value("signature2"), "3");
    EXPECT_EQ(sent[0].value("signature3"), rt::UserDefaults::kApplicationDomainName);

    // With foreignMaker off, the display name is reported as ordinary feature usage, although the
    // UUID and isPKPlugIn are still set.
    info.foreignMaker = false;
    info.displayName = "Gradient";
    QVMsgTracerLogExtendaUsage(object, "Apply Filter");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].value("domain"), domain("feature_usage"));
    EXPECT_EQ(sent[1].value("signature2"), "Gradient");
}

// Without a resolver of its own, the usage log reads the plug-in facts from
// the effect plug-in's part of the object: a filter of another maker's bundle
// is reported by its plug-in's identifier, an in-house one by its plug-in's
// display name, one whose plug-in is missing without a detail, never by the
// object's own name.
TEST_F(QVUsageLoggingTest, EffectPlugInObjectsAreReportedByTheirPlugInWithoutAResolver)
{
    // The registry is shared by the whole process, so it is reset before the test bundles are
    // scanned.
    ADNAddonry::sharedAddonry().reset();
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    // The factory is shared too. It is made only if there is none yet, and it stays in place after
    // this test.
    if (!QVFxFilter_Factory::_instance)
        QVFxFilter_Factory::_instance =
            new QVFxFilter_Factory(QVFxFilter_Factory::kClassID, QVFxFilter_Factory::kParentID, QVFxFilter_Factory::kFlags);
    const auto filter = [](const char* identifier) {
        return std::unique_ptr<QVEffect>(
            QVFxFilter_Factory::_instance->createEffect(KWString(identifier), 0, -1, false));
    };
    constexpr const char* kForeignUUID = "3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10";
    testing::internal::CaptureStderr(); // the missing plug-in is reported there
    const auto foreign = filter(kForeignUUID);
    const auto inHouse = filter("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D");
    // An effect is made even when no plug-in has this identifier, which is what allows the case
    // without a detail to be logged.
    const auto missing = filter("5A5A5A5A-0000-4000-8000-00000000DEAD");
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(foreign && inHouse && missing) << "the filters of the test bundles could not be made";
    // All three share one name, so a report that used the object's name would show "Object Name"
    // and fail the checks below.
    for (QVEffect* effect : {foreign.get(), inHouse.get(), missing.get()})
        effect->setName(KWString("Object Name"));

    QVMsgTracerLogExtendaUsage(foreign.get(), "Effects");
    QVMsgTracerLogExtendaUsage(inHouse.get(), "Effects");
    QVMsgTracerLogExtendaUsage(missing.get(), "Effects");
    // Reset before the checks, so that a failed size check, which ends the test, does not leave
    // the registry filled.
    ADNAddonry::sharedAddonry().reset();

    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].value("domain"), domain("3rd_party_extenda_usage"));
    EXPECT_EQ(sent[0].value("signature"), kForeignUUID);
    EXPECT_EQ(sent[0].value("signature2"), "2");
    EXPECT_EQ(sent[0].value("signature3"), rt::UserDefaults::kApplicationDomainName);
    EXPECT_EQ(sent[0].value("summarize"), "YES");

    EXPECT_EQ(sent[1].value("domain"), domain("feature_usage"));
    EXPECT_EQ(sent[1].value("signature"), "Effects");
    EXPECT_EQ(sent[1].value("signature2"), "Test In-House Filter");

    EXPECT_EQ(sent[2].value("domain"), domain("feature_usage"));
    EXPECT_EQ(sent[2].value("signature"), "Effects");
    // The key is left out altogether, not sent with an empty value.
    EXPECT_FALSE(sent[2].has("signature2"));
    EXPECT_EQ(sent[2].value("summarize"), "YES");
}

} // namespace
