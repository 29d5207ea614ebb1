/*
 * Checks the memory figures, the usable CPU count and the worker count against the machine the
 * test runs on. Memory answers can be replaced by an override, and CPU counts are also read on
 * threads pinned to fewer CPUs. The override, the set worker count and the environment variable
 * outlive a test, so a test that sets one clears it before it ends.
 */
#include <kernwell/KWInfo.h>

#include <support/PinnedThread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(KWInfo, MemoryFiguresOfThisMachine)
{
    // One snapshot is used throughout, so the figures below can be compared with each other.
    const KWInfo::MemoryInfo info = KWInfo::getMemoryInfo();
    EXPECT_GT(info[KWInfo::kPhysicalMemory], 0u);
    EXPECT_LE(info[KWInfo::kAvailableMemory], info[KWInfo::kPhysicalMemory]);
    EXPECT_LE(info[KWInfo::kFreeMemory], info[KWInfo::kPhysicalMemory]);
    EXPECT_LE(info[KWInfo::kSwapFree], info[KWInfo::kSwapTotal]);
    EXPECT_GT(info[KWInfo::kProcessResident], 0u);
    EXPECT_GE(info[KWInfo::kProcessVirtual], info[KWInfo::kProcessResident]);
}

TEST(KWInfo, ProcessFiguresFollowAllocations)
{
    const std::uint64_t before = KWInfo::getMemoryInfo()[KWInfo::kProcessResident];
    // 64 MiB, touched so that it is resident.
    std::vector<char> block(64u << 20, 1);
    const std::uint64_t after = KWInfo::getMemoryInfo()[KWInfo::kProcessResident];
    // Only 32 of the 64 MiB are demanded, which leaves room for other memory of the process to be
    // released between the two readings.
    EXPECT_GE(after, before + (32u << 20)) << "block " << static_cast<int>(block[block.size() / 2]);
}

TEST(KWInfo, AnOverrideReplacesTheFiguresUntilCleared)
{
    KWInfo::MemoryInfo fake{};
    fake[KWInfo::kPhysicalMemory] = 0x40000000u;
    KWInfo::setMemoryInfoOverride(fake);
    EXPECT_EQ(KWInfo::getMemoryInfo()[KWInfo::kPhysicalMemory], 0x40000000u);
    // The fake left this figure at zero, so the override replaces the whole set and does not fill
    // gaps with real figures.
    EXPECT_EQ(KWInfo::getMemoryInfo()[KWInfo::kProcessResident], 0u);
    KWInfo::setMemoryInfoOverride(std::nullopt);
    // A running process has resident memory, so a figure above zero means the real ones are back.
    EXPECT_GT(KWInfo::getMemoryInfo()[KWInfo::kProcessResident], 0u);
}

TEST(KWInfo, MemoryIsAvailableUpToTheAvailableFigure)
{
    KWInfo::MemoryInfo fake{};
    fake[KWInfo::kPhysicalMemory] = 1000;
    fake[KWInfo::kAvailableMemory] = 100;
    fake[KWInfo::kFreeMemory] = 500; // free memory is not what counts
    KWInfo::setMemoryInfoOverride(fake);
    // The limit itself still fits: 100 is available and 101 is not. 500 would fit the free figure
    // but is refused.
    const std::pair<std::uint64_t, bool> rows[] = {{0, true}, {99, true}, {100, true}, {101, false}, {500, false}};
    for (const auto& [bytes, expected] : rows)
        EXPECT_EQ(KWInfo::isMemoryAvailable(bytes), expected) << bytes;
    KWInfo::setMemoryInfoOverride(std::nullopt);
}

} // namespace

namespace {

/// fn's answer on a thread of its own whose mask holds `count` CPUs.
int onPinnedThread(int count, int (*fn)())
{
    return plexatest::onThreadPinnedTo(count, fn);
}

} // namespace

TEST(KWInfo, UsableCPUsFollowTheAffinityMask)
{
    const int all = KWInfo::getUsableCPU();
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // Process id 0 asks for the mask of the calling thread.
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(all, CPU_COUNT(&mask));
    EXPECT_EQ(onPinnedThread(1, &KWInfo::getUsableCPU), 1);
    // With a single usable CPU there is no mask of two to pin to.
    if (all >= 2) {
        EXPECT_EQ(onPinnedThread(2, &KWInfo::getUsableCPU), 2);
    }
    EXPECT_EQ(KWInfo::getUsableCPU(), all) << "the test's own mask is untouched";
    // Without a setting, pools follow the mask too.
    unsetenv(KWInfo::kThreadsEnvironmentVariable);
    EXPECT_EQ(onPinnedThread(1, &KWInfo::getWorkerCount), 1);
}

TEST(KWInfo, TheWorkerCountIsSetThenTheEnvironmentThenTheMask)
{
    unsetenv(KWInfo::kThreadsEnvironmentVariable);
    const int usable = KWInfo::getUsableCPU();
    EXPECT_EQ(KWInfo::getWorkerCount(), usable);

    setenv(KWInfo::kThreadsEnvironmentVariable, "3", 1);
    EXPECT_EQ(KWInfo::getWorkerCount(), 3);
    // One CPU in the mask, yet the environment's 3 is returned.
    EXPECT_EQ(onPinnedThread(1, &KWInfo::getWorkerCount), 3) << "the setting wins over the mask";
    KWInfo::setWorkerCount(5);
    EXPECT_EQ(KWInfo::getWorkerCount(), 5);
    // Zero clears the set count, so the environment's 3 shows again.
    KWInfo::setWorkerCount(0);
    EXPECT_EQ(KWInfo::getWorkerCount(), 3);
    KWInfo::setWorkerCount(KWInfo::kMaxWorkerCount + 1); // out of range: cleared
    EXPECT_EQ(KWInfo::getWorkerCount(), 3);

    // Anything but a whole number from 1 to the maximum is ignored, with
    // one line on standard error for the whole process.
    const char* invalid[] = {"0", "-2", "two", "3x", "", " 4", "+4", "1025", "99999999999999999999"};
    // Capturing must start before the first bad value, because the message is written once and
    // quotes that value, "0".
    testing::internal::CaptureStderr();
    for (const char* text : invalid) {
        setenv(KWInfo::kThreadsEnvironmentVariable, text, 1);
        EXPECT_EQ(KWInfo::getWorkerCount(), usable) << '"' << text << '"';
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    unsetenv(KWInfo::kThreadsEnvironmentVariable);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("PLEXA_THREADS"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"0\""), std::string::npos) << errors;
}
