// plexa sample on samples/hello: the graphics processor and the processor
// agree on the colour of a point, and bad points and files exit as the
// usage says.

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <runtime/Json.h>

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using plexatest::PlexaRun;

// Asks plexa sample for the colour of points in the hello project and compares the answers of the
// two renderers with each other and with the pixels of a rendered PNG. rgbaOf takes the colour out
// of the JSON a run printed, and the tests check that it has four values before they index it.
// Points that cannot be used and projects that cannot be read are checked by exit code alone.
std::string hello()
{
    return plexatest::sourceFile("samples/hello/hello.plxn");
}

std::vector<double> rgbaOf(const PlexaRun& run)
{
    rt::Json json;
    std::string error;
    EXPECT_TRUE(rt::Json::parse(run.output, json, error)) << error << "\n" << run.output;
    std::vector<double> values;
    // Without an "rgba" array the result stays empty, which the callers' check for four values
    // catches.
    if (const rt::Json* rgba = json.find("rgba"); rgba && rgba->isArray())
        for (std::size_t i = 0; i < rgba->size(); ++i)
            values.push_back(rgba->at(i).asNumber());
    return values;
}

} // namespace

TEST(SampleCommandTest, TheGraphicsProcessorAndTheProcessorAgreeWithinOneStep)
{
    for (const char* at : {"0,0", "-200,50"}) {
        const PlexaRun gpu = plexatest::runPlexa("sample " + hello() + " --at " + at + " --json", false);
        const PlexaRun cpu = plexatest::runPlexa("sample " + hello() + " --at " + at + " --cpu --json", false);
        ASSERT_EQ(gpu.exitCode, 0) << gpu.output;
        ASSERT_EQ(cpu.exitCode, 0) << cpu.output;
        const std::vector<double> a = rgbaOf(gpu), b = rgbaOf(cpu);
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        // Channels run from 0 to 1, so one step of an 8-bit picture is 1/255, about 0.0039.
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(std::fabs(a[i] - b[i]), 1.0 / 255) << at << " channel " << i;
    }
}

TEST(SampleCommandTest, BadPointsExitTwoAndUnreadableFilesThree)
{
    EXPECT_EQ(plexatest::runPlexa("sample " + hello() + " --at 1,x", false).exitCode, 2);
    EXPECT_EQ(plexatest::runPlexa("sample " + hello() + " --at 100000,0", false).exitCode, 2) << "outside the frame";
    EXPECT_EQ(plexatest::runPlexa("sample " + hello(), false).exitCode, 2) << "no point";
    EXPECT_EQ(plexatest::runPlexa("sample /nonexistent/project.plxn --at 0,0", false).exitCode, 3);
}

TEST(SampleCommandTest, AFilmPointOffBothAxesHasTheColourOfItsPixelInTheRenderedFrame)
{
    // The rendered frame, as plexa render writes it (first row the top).
    std::string folder = (std::filesystem::temp_directory_path() / "plexa-sample-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so folder holds the real name only after
    // this call and the PNG's path has to be built later.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string png = folder + "/frame.png";
    ASSERT_EQ(plexatest::runPlexa("render " + hello() + " -o '" + png + "' --frames 0 --cpu --quiet").exitCode, 0);
    const std::shared_ptr<KWBitmap> frame = KWImageIO::readPNG(KWURL(KWString(png)));
    // The bitmap stays in memory, so the files can go now, before the assertions below get a
    // chance to end the test.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(frame) << "the rendered frame cannot be read";
    ASSERT_EQ(frame->getWidth(), 640);
    ASSERT_EQ(frame->getHeight(), 360);
    // Film points count from the centre with y upwards, pixels from the top left corner with y
    // downwards. In a frame of 640 x 360 that makes x = 320 + film x and y = 180 - film y: -220,30
    // becomes pixel 100, 150.
    struct Case {
        const char* at;
        int x, y; // the pixel of the picture, y down from the top row
    };
    // Points above and below the centre, left and right, where the frame's
    // upper and lower halves differ.
    const Case cases[] = {
        {"-220,30", 100, 150}, {"100,-50", 420, 230}, {"-200,-120", 120, 300}, {"250,150", 570, 30},
        {"-300,100", 20, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const PlexaRun sample = plexatest::runPlexa("sample " + hello() + " --at " + c.at + " --cpu --json", false);
        ASSERT_EQ(sample.exitCode, 0) << sample.output;
        rt::Json json;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(sample.output, json, error)) << error;
        ASSERT_NE(json.find("pixel"), nullptr);
        EXPECT_EQ(json.find("pixel")->at(0).asNumber(), c.x);
        EXPECT_EQ(json.find("pixel")->at(1).asNumber(), c.y);
        const std::vector<double> rgba = rgbaOf(sample);
        ASSERT_EQ(rgba.size(), 4u);
        const std::uint8_t* pixel = frame->getRowAddress(c.y) + 4 * c.x;
        // The reported colour is not rounded to a byte but the PNG's is, so half a step is added
        // to the one step allowed: 0.5 gives 127.5 and accepts bytes 126 to 129.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rgba[i] * 255.0, double(pixel[i]), 1.5) << "channel " << i;
    }
}
