/*
 * Checks free-space queries against statvfs for existing and missing paths, and checks that an
 * installed provider answers instead until it is cleared.
 */
#include <runtime/VolumeSpace.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/statvfs.h>

namespace {

using rt::VolumeSpace;
using rt::test::TempFolder;

TEST(VolumeSpace, MeasuresTheVolumeOfThePathOrItsNearestParent)
{
    TempFolder temp;
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(temp.path().c_str(), &volume), 0);
    // Widened before multiplying, so large block counts can't overflow a narrower type.
    const std::uint64_t expected = std::uint64_t(volume.f_bavail) * volume.f_frsize;
    // Other programs write meanwhile: allow a little drift.
    const std::uint64_t slack = 64ull << 20;
    for (const std::string& path : {temp.path(), temp / "not/yet/made", temp / "file/"}) {
        const auto free = VolumeSpace::freeBytes(path);
        ASSERT_TRUE(free.has_value()) << path;
        // The values are unsigned, so the smaller is taken from the larger; a plain difference
        // could wrap.
        EXPECT_LE(*free > expected ? *free - expected : expected - *free, slack) << path;
    }
    EXPECT_TRUE(VolumeSpace::freeBytes("relative/missing").has_value());
}

TEST(VolumeSpace, ProviderReplacesTheMeasurement)
{
    std::string asked;
    VolumeSpace::setProvider([&asked](const std::string& path) -> std::optional<std::uint64_t> {
        asked = path;
        return 1234;
    });
    EXPECT_EQ(VolumeSpace::freeBytes("/some/folder"), std::optional<std::uint64_t>(1234));
    EXPECT_EQ(asked, "/some/folder");
    // The provider holds a reference to the local string, so it must be cleared before the test
    // returns.
    VolumeSpace::setProvider({});
    EXPECT_NE(VolumeSpace::freeBytes("/"), std::optional<std::uint64_t>(1234));
}

} // namespace
