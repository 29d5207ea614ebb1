// The program's own list of commands says what each command makes, and
// what every command that writes a file does with the name it writes.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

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

class CommandOutputsTest : public plexatest::ScratchFolderTest {
protected:
    CommandOutputsTest() : ScratchFolderTest("plexa-outputs") {}
};

TEST_F(CommandOutputsTest, OverwritingReplacesALinkAtTheOutputNameNotTheFileItNames)
{
    // Links planted at the outputs' names, to files in another folder, or to
    // nothing: --overwrite replaces each link with the output, and what a
    // link named stays as it was.
    namespace fs = std::filesystem;
    fs::create_directories(_folder + "/out");
    fs::create_directories(_folder + "/elsewhere");
    const std::string hello = quoted(plexatest::sourceFile("samples/hello/hello.plxn"));
    const std::string tone = quoted(plexatest::sourceFile("samples/media/tone.plxn"));
    const struct {
        const char* output;
        std::string arguments;
    } cases[] = {
        {"f.0000.png", "render " + hello + " -o " + quoted(_folder + "/out/f.%04d.png") + " --frames 0 --cpu --quiet"},
        {"c.plxn", "convert " + hello + " " + quoted(_folder + "/out/c.plxn")},
        {"r.plxn", "relink " + hello + " " + quoted(_folder + "/out/r.plxn") + " --quiet"},
        {"a.wav", "audio " + tone + " -o " + quoted(_folder + "/out/a.wav") + " --seconds 0-0.1"},
    };
    for (const bool dangling : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.output) + (dangling ? " (a link to nothing)" : ""));
            const std::string victim = _folder + "/elsewhere/" + c.output + (dangling ? ".none" : "");
            if (!dangling)
                std::ofstream(victim) << "not to be written";
            const std::string link = _folder + "/out/" + c.output;
            fs::remove(link);
            fs::create_symlink(victim, link);
            // The link is an entry of that name: without --overwrite, refused.
            EXPECT_EQ(plexatest::runPlexa(c.arguments).exitCode, 4);
            const plexatest::PlexaRun run = plexatest::runPlexa(c.arguments + " --overwrite", true);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            struct stat info{};
            ASSERT_EQ(::lstat(link.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link was replaced by the output";
            if (dangling) {
                EXPECT_FALSE(fs::exists(victim));
            } else {
                EXPECT_EQ(plexatest::contents(victim), "not to be written");
            }
        }
    }
}
