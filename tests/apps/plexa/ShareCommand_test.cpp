// plexa share: the settings listed; a PNG sequence equals `plexa render`'s
// frames byte for byte and a WAV equals `plexa audio`'s mix; settings whose
// writer is not here yet, existing outputs and bad options are refused.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace sharecommandtest {

using plexatest::contents;
using plexatest::runPlexa;

class ShareCommandTest : public plexatest::ScratchFolderTest {
protected:
    ShareCommandTest() : ScratchFolderTest("plexa-share-command") {}

    std::string sample() const
    {
        const char* source = std::getenv("PLEXA_SOURCE_DIR");
        return std::string(source ? source : ".") + "/samples/hello/hello.plxn";
    }

    /// A project holding one second of a 16-bit stereo tone.
    std::string toneProject()
    {
        const std::string wav = _folder + "/tone.wav";
        std::ofstream out(wav, std::ios::binary);
        const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        constexpr std::uint32_t rate = 48000, frames = 48000;
        out.write("RIFF", 4);
        u32(36 + frames * 4);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(rate);
        u32(rate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(frames * 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            u16(static_cast<std::uint16_t>(std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
            u16(static_cast<std::uint16_t>(std::int16_t(-4000 * std::sin(2 * M_PI * 220 * i / rate))));
        }
        out.close();
        const std::string project = _folder + "/tone.plxn";
        EXPECT_EQ(runPlexa("import " + quoted(wav) + " -o " + quoted(project)).exitCode, 0);
        return project;
    }
};

TEST_F(ShareCommandTest, ListsTheSettings)
{
    const plexatest::PlexaRun run = runPlexa("share --list --json");
    ASSERT_EQ(run.exitCode, 0);
    rt::Json json;
    std::string why;
    ASSERT_TRUE(rt::Json::parse(run.output, json, why)) << why;
    ASSERT_EQ(json.size(), 7u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < json.size(); ++i)
        names.push_back(json.at(i).find("name")->asString());
    EXPECT_NE(std::find(names.begin(), names.end(), "PNG Sequence"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "ProRes 4444"), names.end());
    EXPECT_EQ(runPlexa("share --list").exitCode, 0);
}

TEST_F(ShareCommandTest, PNGSequenceEqualsTheRenderedFrames)
{
    const plexatest::PlexaRun run = runPlexa("share " + quoted(sample()) + " --setting 'PNG Sequence' -o " +
                                             quoted(_folder + "/shot.png") + " --frames 3-5 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(runPlexa("render " + quoted(sample()) + " --frames 3-5 -o " + quoted(_folder + "/r.%04d.png")).exitCode,
              0);
    for (const char* n : {"0003", "0004", "0005"}) {
        const std::string shared = contents(_folder + "/shot." + n + ".png");
        ASSERT_FALSE(shared.empty()) << n;
        EXPECT_EQ(shared, contents(_folder + "/r." + n + ".png")) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(_folder + "/shot.0002.png"));
    EXPECT_FALSE(std::filesystem::exists(_folder + "/shot.0006.png"));
    EXPECT_NE(run.output.find("\"files\": ["), std::string::npos);
}

TEST_F(ShareCommandTest, WAVEqualsTheOfflineMix)
{
    const std::string project = toneProject();
    ASSERT_EQ(runPlexa("share " + quoted(project) + " --setting WAV -o " + quoted(_folder + "/shared") +
                       " --frames 0-14")
                  .exitCode,
              0);
    ASSERT_EQ(runPlexa("audio " + quoted(project) + " -o " + quoted(_folder + "/mixed.wav") + " --frames 0-14")
                  .exitCode,
              0);
    const std::string shared = contents(_folder + "/shared.wav");
    ASSERT_GT(shared.size(), 44u);
    EXPECT_EQ(shared, contents(_folder + "/mixed.wav"));
}

TEST_F(ShareCommandTest, RefusalsAndExitCodes)
{
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message; // in standard error
    };
    std::ofstream(_folder + "/taken.0000.png") << "x";
    const Case cases[] = {
        {"share " + quoted(sample()) + " --setting 'ProRes 4444' -o " + quoted(_folder + "/m"), 1,
         "not available yet"},
        {"share " + quoted(sample()) + " --setting 'TIFF Sequence' -o " + quoted(_folder + "/t"), 1,
         "not available yet"},
        {"share " + quoted(sample()) + " --setting 'PNG Sequence' -o " + quoted(_folder + "/taken") + " --frames 0-0",
         4, "exists"},
        {"share " + quoted(sample()) + " --setting Nope -o " + quoted(_folder + "/x"), 2, "no setting"},
        {"share " + quoted(sample()) + " --setting WAV", 2, "no output"},
        {"share " + quoted(sample()) + " -o " + quoted(_folder + "/x"), 2, "no setting"},
        {"share --list " + quoted(sample()), 2, "--list"},
        {"share " + quoted(sample()) + " --setting 'PNG Sequence' -o x --frames 5-2", 2, ""},
        {"share " + quoted(_folder + "/missing.plxn") + " --setting 'PNG Sequence' -o " + quoted(_folder + "/x"), 3,
         ""},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run = runPlexa(c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_EQ(contents(_folder + "/taken.0000.png"), "x");
}

} // namespace sharecommandtest
