/*
 * Checks what the process reports about itself: its command line, environment, executable, machine
 * figures and monotonic clock. The command-line tests overwrite state shared by the whole program,
 * so a fixture saves it before each test and puts it back afterwards. The remaining tests compare
 * answers with an independent source where there is one, such as uname, or with bounds that hold
 * on any running machine.
 */
#include <runtime/Process.h>

#include "platform/runtime/fixtures/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace {

using rt::Process;

// Keeps the recorded command line of the test program intact.
class ProcessArguments : public ::testing::Test {
protected:
    void SetUp() override { saved = Process::arguments(); }
    // Runs after a failed assertion too, so later tests still see the real command line.
    void TearDown() override { Process::setArguments(saved); }
    std::vector<std::string> saved;
};

TEST_F(ProcessArguments, flagsAndValues)
{
    const char* argv[] = {"/opt/plexa/bin/PlexaRenderHelper", "-profileMetrics", "-output", "/tmp/out.mov",
                          "-last"};
    Process::setArguments(5, argv);
    EXPECT_EQ(Process::arguments().size(), 5u);
    EXPECT_EQ(Process::processName(), "PlexaRenderHelper");
    EXPECT_TRUE(Process::hasArgument("-profileMetrics"));
    // Flags are compared whole: "-profile" is a mere prefix of "-profileMetrics" and does not
    // count.
    EXPECT_FALSE(Process::hasArgument("-profile"));
    EXPECT_FALSE(Process::hasArgument("/opt/plexa/bin/PlexaRenderHelper")) << "argv[0] is not an argument";
    // The value is the argument that follows the flag, here the fourth entry of argv.
    EXPECT_EQ(Process::argumentValue("-output"), "/tmp/out.mov");
    EXPECT_EQ(Process::argumentValue("-last"), std::nullopt) << "a flag at the end has no value";
    EXPECT_EQ(Process::argumentValue("-missing"), std::nullopt);

    // A name without a slash is taken as it stands, whereas the path above was cut down to its
    // last component.
    Process::setArguments(std::vector<std::string>{"plain-name"});
    EXPECT_EQ(Process::processName(), "plain-name");
    Process::setArguments(std::vector<std::string>{});
    // With an empty list the name comes from the executable, so this line and machineFacts depend
    // on the test binary being called runtime_tests.
    EXPECT_EQ(Process::processName(), "runtime_tests") << "without arguments: the executable's name";
}

TEST(Process, environmentValue)
{
    rt::test::ScopedEnvironment env;
    env.set("PLEXA_BITDEPTH", "16");
    env.unset("PLEXA_DISABLE_VSYNC");
    // The answer is an optional, which lets a caller tell a missing variable (nullopt) from one
    // set to nothing.
    EXPECT_EQ(Process::environmentValue("PLEXA_BITDEPTH"), "16");
    EXPECT_EQ(Process::environmentValue("PLEXA_DISABLE_VSYNC"), std::nullopt);
    env.set("PLEXA_DISABLE_VSYNC", "");
    EXPECT_EQ(Process::environmentValue("PLEXA_DISABLE_VSYNC"), "") << "set but empty differs from unset";
}

TEST(Process, machineFacts)
{
    const std::string exe = Process::executablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "runtime_tests");

    EXPECT_GE(Process::logicalCPUCount(), 1u);
    const std::uint64_t physical = Process::physicalMemoryBytes();
    const std::uint64_t resident = Process::residentMemoryBytes();
    EXPECT_GT(resident, 0u);
    EXPECT_GT(physical, resident);

    struct utsname name {};
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_EQ(Process::osVersion(), std::string("Linux ") + name.release);
}

TEST(Process, monotonicClocksAgree)
{
    // The order of the three readings matters, as the seconds must be taken between the two
    // microsecond values. The 1e-6 slack covers lost fractions: if the clock stands at 5.0000019 s
    // and the count is cut to 5000001, the seconds exceed it by 0.0000009 and still pass.
    const std::uint64_t micros = Process::monotonicMicroseconds();
    const double seconds = Process::monotonicSeconds();
    const std::uint64_t later = Process::monotonicMicroseconds();
    EXPECT_LE(micros, later);
    // Both read the same clock: the seconds lie between the two microsecond readings.
    EXPECT_GE(seconds, static_cast<double>(micros) / 1e6 - 1e-6);
    EXPECT_LE(seconds, static_cast<double>(later) / 1e6 + 1e-6);
}

} // namespace
