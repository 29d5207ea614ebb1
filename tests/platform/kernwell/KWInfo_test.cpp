#include <kernwell/KWInfo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

TEST(KWInfo, MemoryFiguresOfThisMachine)
{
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
    EXPECT_GE(after, before + (32u << 20)) << "block " << static_cast<int>(block[block.size() / 2]);
}

TEST(KWInfo, AnOverrideReplacesTheFiguresUntilCleared)
{
    KWInfo::MemoryInfo fake{};
    fake[KWInfo::kPhysicalMemory] = 0x40000000u;
    KWInfo::setMemoryInfoOverride(fake);
    EXPECT_EQ(KWInfo::getMemoryInfo()[KWInfo::kPhysicalMemory], 0x40000000u);
    EXPECT_EQ(KWInfo::getMemoryInfo()[KWInfo::kProcessResident], 0u);
    KWInfo::setMemoryInfoOverride(std::nullopt);
    EXPECT_GT(KWInfo::getMemoryInfo()[KWInfo::kProcessResident], 0u);
}

TEST(KWInfo, MemoryIsAvailableUpToTheAvailableFigure)
{
    KWInfo::MemoryInfo fake{};
    fake[KWInfo::kPhysicalMemory] = 1000;
    fake[KWInfo::kAvailableMemory] = 100;
    fake[KWInfo::kFreeMemory] = 500; // free memory is not what counts
    KWInfo::setMemoryInfoOverride(fake);
    const std::pair<std::uint64_t, bool> rows[] = {{0, true}, {99, true}, {100, true}, {101, false}, {500, false}};
    for (const auto& [bytes, expected] : rows)
        EXPECT_EQ(KWInfo::isMemoryAvailable(bytes), expected) << bytes;
    KWInfo::setMemoryInfoOverride(std::nullopt);
}

} // namespace
