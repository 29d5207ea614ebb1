// The program's own list of commands says what each command makes.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

/// The line of `plexa --help` that lists COMMAND, or empty.
std::string helpLineOf(const std::string& help, const std::string& command)
{
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, command.size() + 1, command + " ") == 0)
            return line;
    }
    return std::string();
}

} // namespace

TEST(CommandsTest, TheHelpLineOfRenderNamesEveryKindOfFileItWrites)
{
    const plexatest::PlexaRun run = plexatest::runPlexa("--help");
    ASSERT_EQ(run.exitCode, 0);
    const std::string line = helpLineOf(run.output, "render");
    ASSERT_FALSE(line.empty()) << run.output;
    for (const char* kind : {"PNG", "TIFF", "OpenEXR", ".mov", ".mp4"})
        EXPECT_NE(line.find(kind), std::string::npos) << kind << " in: " << line;
}

// The media back ends are opened when a command first reads or writes
// media, not at every start: a command that needs none loads none of them.
TEST(CommandsTest, AStartLoadsNoMediaBackEnd)
{
    const plexatest::PlexaRun run = plexatest::runPlexa("--version", true, "LD_DEBUG=files ");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(run.output.find("file=libruntime.so"), std::string::npos) << "no loader trace:\n" << run.output;
    for (const char* backEnd : {"libavcodec.so", "libavformat.so", "libswscale.so", "libswresample.so", "libavutil.so",
                                "libpulse.so", "libasound.so", "libopencv_core.so", "libpoppler-cpp.so",
                                "libostrel-opencv.so", "libtracewise-opencv.so", "libfootloom-pdf.so"})
        EXPECT_EQ(run.output.find(std::string("file=") + backEnd), std::string::npos) << backEnd << " loaded at start";
}
