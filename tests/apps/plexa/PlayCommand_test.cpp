// plexa play --headless: the frames it saves are `plexa render`'s files byte
// for byte, on the processor and with OpenGL; a RAM-previewed range plays
// with no missed frame; names and options are checked before playing.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace playcommandtest {

using plexatest::contents;

class PlayCommandTest : public plexatest::ScratchFolderTest {
protected:
    PlayCommandTest() : ScratchFolderTest("plexa-play") {}
    /// A file of the source tree, quoted for the shell.
    static std::string sample(const std::string& name)
    {
        const char* source = std::getenv("PLEXA_SOURCE_DIR");
        return quoted(std::string(source ? source : ".") + "/" + name);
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
        for (const char* device : {" --cpu", ""}) {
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
