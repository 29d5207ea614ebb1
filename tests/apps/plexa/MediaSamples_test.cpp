// The media samples (samples/media: a 24 frame movie in a 30 frame project
// with its head trimmed and frame blending on, a PNG sequence, a PSD shown by
// its layers, a template of a background drop zone and an empty one) through plexa render on GL and on the processor, against one
// golden image each and against what their media and timing put in each
// frame, worked out apart from the render.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <support/MediaFixtures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace mediasamplestest {
namespace {

std::string sample(const std::string& name)
{
    return plexatest::sourceFile("samples/media/") + name;
}

std::string golden(const std::string& name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/").append(name);
}

/// sRGB bytes of a linear value.
double encode(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

class MediaSamplesTest : public plexatest::ScratchFolderTest {
protected:
    MediaSamplesTest() : ScratchFolderTest("plexa-media-samples") {}

    /// Renders frames first..last of the sample as frame.NNNN.png (in a
    /// folder of the options' own) and returns that folder.
    std::string render(const std::string& project, int first, int last, const std::string& options)
    {
        const std::string folder = _folder + (options.find("--cpu") == std::string::npos ? "/gl" : "/cpu");
        std::filesystem::create_directories(folder);
        const plexatest::PlexaRun run =
            plexatest::runPlexa("render '" + sample(project) + "' -o '" + folder + "/frame.%04d.png' --frames " +
                                std::to_string(first) + "-" + std::to_string(last) + " --overwrite --quiet " + options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return folder;
    }

    static std::shared_ptr<KWBitmap> frame(const std::string& folder, int n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/frame.%04d.png", n);
        return KWImageIO::readPNG(KWURL(KWString(folder + name)));
    }
};

TEST_F(MediaSamplesTest, TheTrimmedMovieBlendsItsFramesAtTheProjectsRate)
{
    // count24.mov: 48 frames at 24 a second, frame k carrying k in its
    // block row. The element starts at media time 0.5 s, so scene frame n
    // (30 a second) shows media position p = 12 + 0.8 n: frames floor(p) and
    // the next blended by p's fraction in linear light, written in sRGB.
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const std::string folder = render("movie-24in30.plxn", 0, 44, options);
        for (int n = 0; n <= 44; ++n) {
            SCOPED_TRACE("scene frame " + std::to_string(n));
            const std::shared_ptr<KWBitmap> got = frame(folder, n);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), 256);
            ASSERT_EQ(got->getHeight(), 64);
            const int tenths = 120 + 8 * n; // p in tenths of a frame
            const int a = tenths / 10, b = std::min(a + 1, 47);
            const double w = (tenths % 10) / 10.0;
            for (int bit = 0; bit < 16; ++bit) {
                const double linear = (1.0 - w) * ((a >> bit) & 1) + w * ((b >> bit) & 1);
                const unsigned char* pixel = got->getRowAddress(8) + 4 * (bit * 16 + 8);
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(pixel[c], encode(linear), 2.0) << "bit " << bit << " channel " << c;
            }
            if (w == 0.0) {
                ASSERT_EQ(mediafixtures::frameNumber(got->getRowAddress(0), got->getBytesPerRow(), 1), a);
            }
        }
        // A blended frame (12.8: 12 and 13) and a whole one (16) as goldens.
        if (std::strstr(options, "--cpu") && plexa::test::updatingGoldenImages())
            continue;
        plexa::test::expectGoldenImage(frame(folder, 1), golden("samples-media-movie-0001.png"),
                                       folder + "/frame.0001.png");
        plexa::test::expectGoldenImage(frame(folder, 5), golden("samples-media-movie-0005.png"),
                                       folder + "/frame.0005.png");
    }
}

TEST_F(MediaSamplesTest, TheSequenceShowsOneStillAFrame)
{
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const std::string folder = render("sequence.plxn", 0, 7, options);
        for (int n = 0; n <= 7; ++n) {
            const std::shared_ptr<KWBitmap> got = frame(folder, n);
            ASSERT_TRUE(got);
            EXPECT_EQ(mediafixtures::frameNumber(got->getRowAddress(0), got->getBytesPerRow(), 1), n);
            // Below the block row the stills' gradient, as the fixture draws it.
            std::uint8_t want[4];
            mediafixtures::framePixel(n, 200, 40, false, want);
            const unsigned char* pixel = got->getRowAddress(40) + 4 * 200;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[c], want[c], 2) << "frame " << n << " channel " << c;
        }
        if (std::strstr(options, "--cpu") && plexa::test::updatingGoldenImages())
            continue;
        plexa::test::expectGoldenImage(frame(folder, 3), golden("samples-media-sequence-0003.png"),
                                       folder + "/frame.0003.png");
    }
}

TEST_F(MediaSamplesTest, TheLayeredStillShowsEachLayerWhereTheFilePutsIt)
{
    // layers.psd, 96 x 48: grey ground, an orange square over (8, 8) ..
    // (40, 40) and a blue one over (56, 8) .. (88, 40), each its own layer.
    struct Probe {
        int x, y;
        int rgb[3];
    };
    const Probe probes[] = {{0, 0, {128, 128, 128}},  {95, 47, {128, 128, 128}}, {7, 8, {128, 128, 128}},
                            {8, 8, {240, 140, 20}},   {39, 39, {240, 140, 20}},  {40, 39, {128, 128, 128}},
                            {39, 40, {128, 128, 128}}, {56, 8, {30, 90, 220}},   {87, 39, {30, 90, 220}},
                            {88, 39, {128, 128, 128}}, {48, 24, {128, 128, 128}}};
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const std::string folder = render("layers.plxn", 0, 0, options);
        const std::shared_ptr<KWBitmap> got = frame(folder, 0);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 96);
        ASSERT_EQ(got->getHeight(), 48);
        for (const Probe& p : probes) {
            const unsigned char* pixel = got->getRowAddress(p.y) + 4 * p.x;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[c], p.rgb[c], 2) << "(" << p.x << ", " << p.y << ") channel " << c;
        }
        if (std::strstr(options, "--cpu") && plexa::test::updatingGoldenImages())
            continue;
        plexa::test::expectGoldenImage(got, golden("samples-media-layers.png"),
                                       folder + "/frame.0000.png");
    }
}

TEST_F(MediaSamplesTest, TheTemplatesZonesSitWhereTheirFitPutsThem)
{
    // dropzones.plxn, 192 x 108: a 96 x 54 background zone centred at
    // (-40, 20) covers frame pixels (8, 7) .. (104, 61) with its opaque fill
    // (black, the default colour) and shows the 192 x 108 frame.png at its
    // fit factor (0.25, 0.5) over (32, 7) .. (80, 61), so the picture's
    // one-pixel white edge at the top and bottom becomes half white, half
    // blue in linear light, and the fill shows left and right of it; an empty
    // 64 x 40 zone centred at (56, -30) shows its grid over (120, 64) ..
    // (184, 104): grey 150 of linear light, white lines on its rows and
    // columns 0 and 50. Nothing elsewhere.
    const double edge[3] = {encode(0.5 + 0.5 * std::pow((20 / 255.0 + 0.055) / 1.055, 2.4)),
                            encode(0.5 + 0.5 * std::pow((40 / 255.0 + 0.055) / 1.055, 2.4)),
                            encode(0.5 + 0.5 * std::pow((140 / 255.0 + 0.055) / 1.055, 2.4))};
    const double grey = encode(150 / 255.0);
    struct Probe {
        int x, y;
        double rgb[3];
        int alpha;
    };
    const Probe probes[] = {
        {0, 0, {0, 0, 0}, 0},           {7, 30, {0, 0, 0}, 0},          {104, 30, {0, 0, 0}, 0},
        {56, 6, {0, 0, 0}, 0},          {56, 61, {0, 0, 0}, 0},         {119, 80, {0, 0, 0}, 0},
        {184, 100, {0, 0, 0}, 0},       {150, 62, {0, 0, 0}, 0},        {56, 34, {20, 40, 140}, 255},
        {8, 30, {0, 0, 0}, 255},        {31, 30, {0, 0, 0}, 255},       {80, 30, {0, 0, 0}, 255},
        {103, 30, {0, 0, 0}, 255},      {8, 7, {0, 0, 0}, 255},         {103, 60, {0, 0, 0}, 255},
        {40, 30, {20, 40, 140}, 255},
        {56, 7, {edge[0], edge[1], edge[2]}, 255},                      {56, 60, {edge[0], edge[1], edge[2]}, 255},
        {120, 80, {255, 255, 255}, 255}, {170, 80, {255, 255, 255}, 255}, {130, 64, {255, 255, 255}, 255},
        {121, 80, {grey, grey, grey}, 255}, {171, 80, {grey, grey, grey}, 255}, {183, 103, {grey, grey, grey}, 255},
    };
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const std::string folder = render("dropzones.plxn", 0, 0, options);
        const std::shared_ptr<KWBitmap> got = frame(folder, 0);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 192);
        ASSERT_EQ(got->getHeight(), 108);
        for (const Probe& p : probes) {
            const unsigned char* pixel = got->getRowAddress(p.y) + 4 * p.x;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel[c], p.rgb[c], 2.0) << "(" << p.x << ", " << p.y << ") channel " << c;
            EXPECT_NEAR(pixel[3], p.alpha, 1) << "(" << p.x << ", " << p.y << ")";
        }
        if (std::strstr(options, "--cpu") && plexa::test::updatingGoldenImages())
            continue;
        plexa::test::expectGoldenImage(got, golden("samples-media-dropzones.png"), folder + "/frame.0000.png");
    }
}

} // namespace
} // namespace mediasamplestest
