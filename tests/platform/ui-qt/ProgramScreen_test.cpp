// The one X server of the window tests: started before any suite with the
// largest screen a suite of this program needs (the inspector's and the
// media list's widest windows), so that a suite sees the same screen when
// it runs alone as when it runs after the others in one program.

#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kLargestScreen = "1920x1200";

class ProgramScreen : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(uitest::startProgramXvfb(error, kLargestScreen)) << error;
    }
};

[[maybe_unused]] const auto* const kProgramScreen = ::testing::AddGlobalTestEnvironment(new ProgramScreen);

TEST(ProgramScreenTest, SmallerScreensAreServedByTheRunningServerAndALargerOneIsRefusedWithTheReason)
{
    std::string error;
    for (const char* screen : {"", "1280x1024", kLargestScreen}) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(uitest::startProgramXvfb(error, screen)) << error;
    }
    EXPECT_FALSE(uitest::startProgramXvfb(error, "2560x1600"));
    EXPECT_NE(error.find("1920x1200"), std::string::npos) << error;
    EXPECT_NE(error.find("2560x1600"), std::string::npos) << error;
    EXPECT_FALSE(uitest::startProgramXvfb(error, "wide"));
}

} // namespace
