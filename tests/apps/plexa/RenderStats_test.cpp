// plexa render --stats and --compression: the phase times of every frame,
// PNG files of either compression with the same pixels, and the image cache
// a run gives its stills.

#include "PlexaTestRun.h"
#include "RenderCacheBudget.h"

#include "support/LayeredStillsProject.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

namespace renderstatstest {

using plexatest::contents;
using plexatest::runPlexa;

class RenderStatsTest : public plexatest::ScratchFolderTest {
protected:
    RenderStatsTest() : ScratchFolderTest("plexa-stats") {}

    /// A small project of four moving stills over `frames` frames.
    std::string project(int frames)
    {
        plexa::test::LayeredStillsSpec spec;
        spec.width = 640;
        spec.height = 360;
        spec.frames = frames;
        spec.stills = 4;
        spec.stillWidth = 480;
        spec.stillHeight = 270;
        return quoted(plexa::test::writeLayeredStillsProject(_folder + "/project", spec));
    }
};

/// The decoded pixels of a PNG file, top row first.
std::string pixelsOf(const std::string& path)
{
    const std::string bytes = contents(path);
    std::shared_ptr<KWBitmap> decoded =
        KWImageIO::decodePNG(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!decoded)
        return {};
    std::string pixels;
    const std::size_t row = static_cast<std::size_t>(decoded->getWidth()) *
                            static_cast<std::size_t>(KWPixelFormat::numChannels(decoded->getChannelOrder()));
    for (int y = 0; y < decoded->getHeight(); ++y)
        pixels.append(reinterpret_cast<const char*>(decoded->getRowAddress(y)), row);
    return pixels;
}

TEST_F(RenderStatsTest, EveryFrameReportsItsPhasesWithStats)
{
    const std::string p = project(4);
    for (const char* device : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::strstr(device, "--cpu") ? "processor" : "GL");
        std::filesystem::remove_all(_folder + "/out");
        const plexatest::PlexaRun run = runPlexa("render " + p + " -o " + quoted(_folder + "/out/f.%02d.png") +
                                                 " --frames 0-3 --json --stats --jobs 2" + device);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(std::strstr(device, "--cpu") ? "\"renderer\": \"cpu\"" : "\"renderer\": \"gl\""),
                  std::string::npos)
            << run.output;
        EXPECT_TRUE(std::regex_search(run.output, std::regex("\"loadSeconds\": [0-9.]+,"))) << run.output;
        // Six phases in every frame, in this order; each frame draws and
        // encodes, and the stills are decoded once for the run, by the two
        // frames first in flight, never again.
        const std::regex frame("\"seconds\": ([0-9.]+), \"phases\": \\{\"decode\": ([0-9.]+), \"build\": ([0-9.]+), "
                               "\"draw\": ([0-9.]+), \"readBack\": ([0-9.]+), \"encode\": ([0-9.]+), "
                               "\"write\": ([0-9.]+)\\}\\}");
        int frames = 0;
        for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), frame); it != std::sregex_iterator();
             ++it, ++frames) {
            const std::smatch& m = *it;
            EXPECT_GT(std::stod(m[4]), 0.0) << m.str();
            EXPECT_GT(std::stod(m[6]), 0.0) << m.str();
            double sum = 0.0;
            for (int i = 2; i <= 7; ++i)
                sum += std::stod(m[i]);
            EXPECT_LE(sum, std::stod(m[1]) + 1e-3) << "phases within the frame's own time: " << m.str();
            if (frames >= 2) {
                EXPECT_EQ(std::stod(m[2]), 0.0) << "decoded again: " << m.str();
            }
        }
        EXPECT_EQ(frames, 4) << run.output;
    }

    // Without --stats no phases; without --json a line of averages.
    const plexatest::PlexaRun plain =
        runPlexa("render " + p + " -o " + quoted(_folder + "/plain/f.%02d.png") + " --frames 0-1 --json");
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.output.find("phases"), std::string::npos);
    EXPECT_EQ(plain.output.find("loadSeconds"), std::string::npos);
    const plexatest::PlexaRun line =
        runPlexa("render " + p + " -o " + quoted(_folder + "/line/f.%02d.png") + " --frames 0-1 --stats --quiet", true);
    ASSERT_EQ(line.exitCode, 0);
    EXPECT_TRUE(std::regex_search(line.output, std::regex("plexa: render: (cpu|gl); load [0-9.]+ s; 2 frames, per frame [0-9.]+ "
                                                          "s: decode [0-9.]+ build [0-9.]+ draw [0-9.]+ readBack "
                                                          "[0-9.]+ encode [0-9.]+ write [0-9.]+; [0-9]+ shading programs built\n")))
        << line.output;
}

TEST_F(RenderStatsTest, BothCompressionsWriteThePixelsAndAreChecked)
{
    const std::string p = project(2);
    ASSERT_EQ(runPlexa("render " + p + " -o " + quoted(_folder + "/fast/f.%d.png") + " --frames 0-1").exitCode, 0);
    ASSERT_EQ(runPlexa("render " + p + " -o " + quoted(_folder + "/small/f.%d.png") + " --frames 0-1 --compression small")
                  .exitCode,
              0);
    for (const char* name : {"f.0.png", "f.1.png"}) {
        const std::string fast = _folder + "/fast/" + name, small = _folder + "/small/" + name;
        const std::string pixels = pixelsOf(fast);
        ASSERT_EQ(pixels.size(), std::size_t(640) * 360 * 4) << name;
        EXPECT_EQ(pixels, pixelsOf(small)) << name;
        EXPECT_LT(std::filesystem::file_size(small), std::filesystem::file_size(fast)) << name;
    }
    const plexatest::PlexaRun bad =
        runPlexa("render " + p + " -o " + quoted(_folder + "/bad.png") + " --frames 0 --compression best", true);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("--compression wants fast or small, not 'best'"), std::string::npos) << bad.output;
    EXPECT_FALSE(std::filesystem::exists(_folder + "/bad.png"));
}

TEST(RenderCacheBudget, HoldsEveryStillWithinTheCeiling)
{
    using plexa::RenderCacheBudget;
    constexpr std::uint64_t MiB = std::uint64_t(1) << 20, GiB = MiB << 10;
    const std::uint64_t tenStills = 10ull * 1280 * 720 * 4; // about 35 MiB
    struct Case {
        std::uint64_t media, physical, limit;
    };
    const Case cases[] = {
        {0, 16 * GiB, 64 * MiB},                          // nothing to hold: the floor
        {tenStills, 16 * GiB, 64 * MiB + tenStills},      // the stills besides the floor
        {tenStills, 0, 64 * MiB + tenStills},             // unknown memory: the ceiling alone
        {2 * GiB, 16 * GiB, 768 * MiB},                   // more than the ceiling
        {720 * MiB, 16 * GiB, 768 * MiB},                 // floor and media above the ceiling
        {500 * MiB, 1 * GiB, 256 * MiB},                  // a quarter of a small machine
        {500 * MiB, 128 * MiB, 64 * MiB},                 // never under the floor
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderCacheBudget::limitFor(c.media, c.physical), c.limit) << c.media << " " << c.physical;
}

} // namespace renderstatstest
