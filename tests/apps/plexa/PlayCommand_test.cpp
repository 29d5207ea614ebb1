// plexa play --headless: the frames it saves are `plexa render`'s files byte
// for byte, on the processor and with OpenGL; a RAM-previewed range plays
// with no missed frame; names and options are checked before playing.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace playcommandtest {

using plexatest::contents;

class PlayCommandTest : public plexatest::ScratchFolderTest {
protected:
    PlayCommandTest() : ScratchFolderTest("plexa-play") {}
    /// A file of the source tree, quoted for the shell.
    static std::string sample(const std::string& name)
    {
        return quoted(plexatest::sourceFile(name));
    }
};

/// A number field of a flat JSON report ("name": N), or -1.
double jsonNumber(const std::string& report, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    const auto at = report.find(key);
    return at == std::string::npos ? -1.0 : std::atof(report.c_str() + at + key.size());
}

TEST_F(PlayCommandTest, SavedFramesAreTheBytesPlexaRenderWrites)
{
    struct Case {
        const char* project;
        const char* frames;
        int count;
    };
    for (const Case c : {Case{"samples/render/layers2d.plxn", "0-5", 6}, Case{"samples/hello/hello.plxn", "10-13", 4}}) {
        for (const char* device : {" --cpu", " --gl"}) {
            SCOPED_TRACE(std::string(c.project) + device);
            const std::string project = sample(c.project);
            std::filesystem::remove_all(_folder + "/render");
            std::filesystem::remove_all(_folder + "/play");
            ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(_folder + "/render/f.%04d.png") +
                                          " --frames " + c.frames + device)
                          .exitCode,
                      0);
            const auto run = plexatest::runPlexa("play " + project + " --headless --json --frames " + c.frames +
                                                 " --save-frames " + quoted(_folder + "/play/f.%04d.png") + device);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(std::strstr(device, "--cpu") ? "\"renderer\": \"cpu\"" : "\"renderer\": \"gl\""),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(jsonNumber(run.output, "shown"), c.count) << run.output;
            EXPECT_EQ(jsonNumber(run.output, "missed"), 0) << run.output;
            int files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(_folder + "/render")) {
                const std::string name = entry.path().filename().string();
                const std::string rendered = contents(entry.path().string());
                EXPECT_FALSE(rendered.empty()) << name;
                EXPECT_TRUE(rendered == contents(_folder + "/play/" + name)) << name << " differs";
                ++files;
            }
            EXPECT_EQ(files, c.count);
        }
    }
}

TEST_F(PlayCommandTest, ARamPreviewedRangePlaysWithNoMissedFrame)
{
    const std::string project = sample("samples/render/layers2d.plxn");
    const auto run = plexatest::runPlexa("play " + project + " --headless --json --frames 0-11 --ram-preview");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(jsonNumber(run.output, "shown"), 12) << run.output;
    EXPECT_EQ(jsonNumber(run.output, "missed"), 0) << run.output;
    EXPECT_NE(run.output.find("\"ramPreview\": {\"last\": 11,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"failed\": false"), std::string::npos) << run.output;

    // Looping ends after the seconds asked for, counted from the first frame.
    const auto looped =
        plexatest::runPlexa("play " + project + " --headless --json --frames 0-2 --loop --seconds 0.2 --quiet");
    ASSERT_EQ(looped.exitCode, 0) << looped.output;
    EXPECT_NE(looped.output.find("\"loop\": true"), std::string::npos) << looped.output;
    EXPECT_GE(jsonNumber(looped.output, "shown"), 1) << looped.output;
    EXPECT_GE(jsonNumber(looped.output, "seconds"), 0.2) << looped.output;
    EXPECT_EQ(jsonNumber(looped.output, "missed"), 0) << looped.output;
}

TEST_F(PlayCommandTest, TheReportedFiguresFollowFromOneAnother)
{
    // Whatever speed the machine plays at: the rate is the frames over the
    // seconds from the first to the last, the frames missed are those the
    // project's rate would have shown in them beyond the frames shown, and
    // the text says the same as the JSON.
    const std::string project = sample("samples/hello/hello.plxn");
    for (const char* device : {" --cpu", " --gl"}) {
        SCOPED_TRACE(device);
        const auto run = plexatest::runPlexa("play " + project + " --headless --json --quiet --frames 0-29" + device);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const double shown = jsonNumber(run.output, "shown"), notRendered = jsonNumber(run.output, "notRendered");
        const double span = jsonNumber(run.output, "span"), rate = jsonNumber(run.output, "rate");
        const double projectRate = jsonNumber(run.output, "frameRate");
        const double missed = jsonNumber(run.output, "missedAgainstRate");
        EXPECT_EQ(shown, 30) << run.output;
        EXPECT_EQ(notRendered, 0) << run.output;
        EXPECT_EQ(jsonNumber(run.output, "missed"), notRendered) << "the first name of the frames not rendered";
        EXPECT_EQ(projectRate, 30) << run.output;
        ASSERT_GT(span, 0) << run.output;
        EXPECT_NEAR(rate, (shown + notRendered - 1) / span, 1e-3 * rate) << run.output;
        // round(span × rate) + 1 frames were due; a span printed to the
        // microsecond may round either way within that.
        const double dueLow = std::round((span - 1e-6) * projectRate) + 1;
        const double dueHigh = std::round((span + 1e-6) * projectRate) + 1;
        EXPECT_TRUE(missed == std::max(0.0, dueLow - shown - notRendered) ||
                    missed == std::max(0.0, dueHigh - shown - notRendered))
            << run.output;
        EXPECT_GE(jsonNumber(run.output, "seconds"), span) << "the whole playback holds the frames shown";
    }
    const auto text = plexatest::runPlexa("play " + project + " --headless --quiet --frames 0-9 --cpu");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("10 frames shown in "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("frames per second against the project's 30; "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find(" missed against its rate, 0 not rendered"), std::string::npos) << text.output;
}

// Without --cpu or --gl the processor plays where GL is a software
// rasterizer (as gl-info names it), GL elsewhere; the report says which.
TEST_F(PlayCommandTest, TheProcessorPlaysByDefaultWhereGLIsASoftwareRasterizer)
{
    const auto info = plexatest::runPlexa("gl-info --json");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const bool software = std::regex_search(
        info.output, std::regex("\"renderer\": \"[^\"]*(llvmpipe|softpipe|swrast|Software Rasterizer)", std::regex::icase));
    const auto run = plexatest::runPlexa("play " + sample("samples/hello/hello.plxn") + " --headless --json --quiet --frames 0-2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(software ? "\"renderer\": \"cpu\"" : "\"renderer\": \"gl\""), std::string::npos)
        << run.output;
    EXPECT_EQ(jsonNumber(run.output, "shown"), 3) << run.output;
}

TEST_F(PlayCommandTest, OptionsAndNamesAreCheckedBeforePlaying)
{
    const std::string project = sample("samples/render/layers2d.plxn");
    struct Case {
        std::string arguments;
        int exitCode;
    };
    std::filesystem::create_directories(_folder + "/taken");
    { std::ofstream(_folder + "/taken/f.0001.png") << "keep"; }
    const Case cases[] = {
        {project, 2},                                            // no --headless
        {project + " --headless --frames 0-5:2", 2},             // a step
        {project + " --headless --seconds 0", 2},                // no time
        {project + " --headless --cpu --gl", 2},                 // two renderers
        {project + " --headless --save-frames " + quoted(_folder + "/one.png") + " --frames 0-1", 2},
        {quoted(_folder + "/none.plxn") + " --headless", 3},     // unreadable
        {project + " --headless --frames 0-2 --save-frames " + quoted(_folder + "/taken/f.%04d.png"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(plexatest::runPlexa("play " + c.arguments).exitCode, c.exitCode);
    }
    // The refused run wrote nothing.
    EXPECT_EQ(contents(_folder + "/taken/f.0001.png"), "keep");
    EXPECT_FALSE(std::filesystem::exists(_folder + "/taken/f.0000.png"));
}

} // namespace playcommandtest
