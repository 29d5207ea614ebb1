// Private folders: which folders a later run takes for stale.

#include <runtime/PrivateFolder.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using rt::PrivateFolder;
using rt::test::TempFolder;

/// Sets a folder's times ten seconds back, as if nothing had touched it.
void age(const std::string& path)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 10;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(PrivateFolder, OnlyFoldersNoLivingRunHoldsAreStale)
{
    TempFolder temp;
    const std::string base = temp.path();

    std::unique_ptr<PrivateFolder> living = PrivateFolder::make(base, "share");
    ASSERT_NE(living, nullptr);
    EXPECT_EQ(std::filesystem::path(living->path()).filename().string().rfind("share-", 0), 0u);
    age(living->path());
    // Left by a run that was killed: unlocked and unchanged for long.
    const std::string left = base + "/share-AbC123";
    ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
    age(left);
    // A folder still being made, and names of other kinds.
    const std::string making = base + "/.share-XyZ789";
    const std::string other = base + "/render-AbC123";
    const std::string odd = base + "/share-AbC12";
    for (const std::string& path : {making, other, odd}) {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        age(path);
    }

    const std::vector<std::string> removed = PrivateFolder::removeStale(base, "share");
    EXPECT_EQ(removed, std::vector<std::string>{left});
    EXPECT_TRUE(std::filesystem::is_directory(living->path())) << "a living run's folder stays";
    for (const std::string& path : {making, other, odd})
        EXPECT_TRUE(std::filesystem::is_directory(path)) << path;

    const std::string livingPath = living->path();
    living.reset();
    EXPECT_FALSE(std::filesystem::exists(livingPath));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".share-", 0) == 0) {
            EXPECT_EQ(entry.path().string(), making) << "make leaves no hidden folder behind";
        }
    }
}

} // namespace
