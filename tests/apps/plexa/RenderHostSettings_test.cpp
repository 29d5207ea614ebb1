// plexa render --set and --duration, and plexa info --peek: a template's
// published values and length set through the host calls before the first
// frame, and a project's settings read without loading it.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using plexatest::dataFile;
using plexatest::runPlexa;

class RenderHostSettingsTest : public plexatest::ScratchFolderTest {
protected:
    RenderHostSettingsTest() : ScratchFolderTest("plexa-host-settings") {}
    static std::string card() { return quoted(dataFile("Talvex/RenderEngine/host/published-card.plxn")); }
    std::string out(const std::string& name) const { return _folder + "/" + name; }
};

/// Pixels farther than tolerance from the golden image, and pixels of the
/// card (x 41 to 118, y 26 to 63) that are not opaque red or of the rest
/// (two pixels of antialiased edge away) that are not transparent.
void checkRedCard(const KWBitmap& got, int& offGolden, int& wrong)
{
    const std::shared_ptr<KWBitmap> golden =
        KWImageIO::readPNG(KWURL(KWString(dataFile("Talvex/RenderEngine/host/published-card-red.png"))));
    ASSERT_NE(golden, nullptr);
    ASSERT_EQ(got.getWidth(), 160);
    ASSERT_EQ(got.getHeight(), 90);
    offGolden = wrong = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x) {
            const std::uint8_t* a = got.getRowAddress(y) + 4 * x;
            const std::uint8_t* b = golden->getRowAddress(y) + 4 * x;
            for (int k = 0; k < 4; ++k)
                offGolden += std::abs(int(a[k]) - int(b[k])) > 2;
            // Edges may be antialiased: only whole pixels inside or outside.
            const bool inside = x > 40 && x < 119 && y > 25 && y < 64;
            const bool outside = x < 37 || x > 122 || y < 22 || y > 67;
            if (inside)
                wrong += !(a[0] == 255 && a[1] == 0 && a[2] == 0 && a[3] == 255);
            else if (outside)
                wrong += a[3] != 0;
        }
}

TEST_F(RenderHostSettingsTest, APublishedColourSetBeforeTheFirstFrameOnBothPaths)
{
    for (const char* path : {"--cpu", "--gl"}) {
        SCOPED_TRACE(path);
        const std::string file = out(std::string("card") + path + ".png");
        ASSERT_EQ(runPlexa("render " + card() + " -o " + quoted(file) + " --frames 0 --quiet --set 'Card Colour=1,0,0' " +
                           path)
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(file)));
        ASSERT_NE(got, nullptr);
        int offGolden = 0, wrong = 0;
        checkRedCard(*got, offGolden, wrong);
        EXPECT_EQ(offGolden, 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RenderHostSettingsTest, UnknownNamesAndValuesExitTwoNamingThem)
{
    struct Case {
        const char* set;
        const char* message;
    };
    const Case cases[] = {
        {"Nobody=1", "no parameter \"Nobody\""},
        {"'Card Colour=1,0'", "\"Card Colour\" wants \"r,g,b\", not \"1,0\""},
        {"'Card Colour=red'", "wants \"r,g,b\""},
        {"=1", "--set wants NAME=VALUE"},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run =
            runPlexa("render " + card() + " -o " + quoted(out("x.png")) + " --set " + c.set, true);
        EXPECT_EQ(run.exitCode, 2) << c.set;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(out("x.png")));
    }
}

TEST_F(RenderHostSettingsTest, ADurationBecomesTheDefaultFrames)
{
    ASSERT_EQ(runPlexa("render " + card() + " -o " + quoted(out("f%d.png")) + " --cpu --quiet --duration 0.1").exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(out("f2.png")));
    EXPECT_FALSE(std::filesystem::exists(out("f3.png")));
    EXPECT_EQ(runPlexa("render " + card() + " -o " + quoted(out("g.png")) + " --duration 0", true).exitCode, 2);
}

TEST_F(RenderHostSettingsTest, PeekReadsTheSettingsWithoutLoading)
{
    const plexatest::PlexaRun json = runPlexa("info --peek --json " + card());
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.output.find("\"width\": 160"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"height\": 90"), std::string::npos);
    EXPECT_NE(json.output.find("\"audioSampleRate\": 44100"), std::string::npos);
    const plexatest::PlexaRun text = runPlexa("info --peek " + card());
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("160 x 90"), std::string::npos) << text.output;

    // Unopenable, and no project root near the top.
    {
        // The root is looked for in the first 101 lines only.
        std::ofstream notes(out("notes.plxn"));
        for (int i = 0; i < 101; ++i)
            notes << "just some text\n";
        notes << "<qvml>\n";
    }
    EXPECT_EQ(runPlexa("info --peek " + quoted(out("missing.plxn"))).exitCode, 3);
    const plexatest::PlexaRun notProject = runPlexa("info --peek " + quoted(out("notes.plxn")), true);
    EXPECT_EQ(notProject.exitCode, 3);
    EXPECT_NE(notProject.output.find("no project root"), std::string::npos) << notProject.output;
}

/// The largest channel difference between two pixels.
int pixelDifference(const std::uint8_t* a, const std::uint8_t* b)
{
    int most = 0;
    for (int k = 0; k < 4; ++k)
        most = std::max(most, std::abs(int(a[k]) - int(b[k])));
    return most;
}

/// The largest channel difference between a pixel and a colour.
int colourDifference(const std::uint8_t* a, const double* b)
{
    int most = 0;
    for (int k = 0; k < 4; ++k)
        most = std::max(most, static_cast<int>(std::lround(std::abs(a[k] - b[k]))));
    return most;
}

/// The pixel that the 256 x 64 still shows at (x, y) of the sample's empty
/// 64 x 40 zone (pixels 120 .. 183, 64 .. 103), which it fills: scaled by
/// 40 / 64 to 160 x 40 and cropped by 48 on either side, read between its
/// pixels by bilinear sampling.
void filledStillPixel(const KWBitmap& still, int x, int y, double* out)
{
    const double scale = 40.0 / 64.0;
    const double sx = std::clamp((x - 120 + 48 + 0.5) / scale - 0.5, 0.0, double(still.getWidth() - 1));
    const double sy = std::clamp((y - 64 + 0.5) / scale - 0.5, 0.0, double(still.getHeight() - 1));
    const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, int(still.getWidth()) - 1), y1 = std::min(y0 + 1, int(still.getHeight()) - 1);
    const double fx = sx - x0, fy = sy - y0;
    for (int k = 0; k < 4; ++k) {
        const auto at = [&](int px, int py) { return double(still.getRowAddress(py)[4 * px + k]); };
        out[k] = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
    }
}

TEST_F(RenderHostSettingsTest, AStillDroppedIntoATemplatesZoneOnBothPaths)
{
    const std::string zones = quoted(dataFile("../../samples/media/dropzones.plxn"));
    const std::string still = dataFile("../../samples/media/count_0003.png");
    const std::shared_ptr<KWBitmap> source = KWImageIO::readPNG(KWURL(KWString(still)));
    const std::shared_ptr<KWBitmap> template_ =
        KWImageIO::readPNG(KWURL(KWString(dataFile("Talvex/RenderEngine/samples-media-dropzones.png"))));
    const std::shared_ptr<KWBitmap> golden =
        KWImageIO::readPNG(KWURL(KWString(dataFile("Talvex/RenderEngine/host/dropzones-count3.png"))));
    ASSERT_TRUE(source && template_ && golden);
    for (const char* path : {"--cpu", "--gl"}) {
        SCOPED_TRACE(path);
        const std::string file = out(std::string("zones") + path + ".png");
        ASSERT_EQ(runPlexa("render " + zones + " -o " + quoted(file) + " --frames 0 --quiet --drop-zone 0=" +
                           quoted(still) + " " + path)
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(file)));
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->getWidth(), 192);
        ASSERT_EQ(got->getHeight(), 108);
        // The empty 64 x 40 zone is filled with the still (scaled to its
        // height, its sides cropped); the rest is the template as it was.
        int offGolden = 0, offStill = 0, offTemplate = 0;
        for (int y = 0; y < 108; ++y)
            for (int x = 0; x < 192; ++x) {
                const std::uint8_t* a = got->getRowAddress(y) + 4 * x;
                offGolden += pixelDifference(a, golden->getRowAddress(y) + 4 * x) > 2;
                if (x >= 120 && x < 184 && y >= 64 && y < 104) {
                    double expected[4];
                    filledStillPixel(*source, x, y, expected);
                    offStill += colourDifference(a, expected) > 2;
                }
                else
                    offTemplate += pixelDifference(a, template_->getRowAddress(y) + 4 * x) > 2;
            }
        EXPECT_EQ(offGolden, 0);
        EXPECT_EQ(offStill, 0);
        EXPECT_EQ(offTemplate, 0);
    }

    // An index the template lacks exits 2 naming it; media that do not
    // open exit 3 naming the file; neither writes a frame.
    const plexatest::PlexaRun index =
        runPlexa("render " + zones + " -o " + quoted(out("bad.png")) + " --drop-zone 2=" + quoted(still), true);
    EXPECT_EQ(index.exitCode, 2);
    EXPECT_NE(index.output.find("no drop zone 2 (it has 2)"), std::string::npos) << index.output;
    const plexatest::PlexaRun media =
        runPlexa("render " + zones + " -o " + quoted(out("bad.png")) + " --drop-zone 0=" + quoted(out("none.png")), true);
    EXPECT_EQ(media.exitCode, 3);
    EXPECT_NE(media.output.find("none.png: the media do not open"), std::string::npos) << media.output;
    EXPECT_EQ(runPlexa("render " + zones + " -o " + quoted(out("bad.png")) + " --drop-zone x", true).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(out("bad.png")));
}

TEST_F(RenderHostSettingsTest, APublishedColourAndADroppedStillTogetherOnBothPaths)
{
    // The template of the drop-zone sample with its background zone's fill
    // colour published: set to red while a still fills the empty zone.
    const std::string zones = quoted(dataFile("Talvex/RenderEngine/host/published-dropzones.plxn"));
    const std::string still = dataFile("../../samples/media/count_0003.png");
    const std::shared_ptr<KWBitmap> source = KWImageIO::readPNG(KWURL(KWString(still)));
    const std::shared_ptr<KWBitmap> template_ =
        KWImageIO::readPNG(KWURL(KWString(dataFile("Talvex/RenderEngine/samples-media-dropzones.png"))));
    const std::shared_ptr<KWBitmap> golden = KWImageIO::readPNG(
        KWURL(KWString(dataFile("Talvex/RenderEngine/host/published-dropzones-red-count3.png"))));
    ASSERT_TRUE(source && template_ && golden);
    const std::uint8_t red[4] = {255, 0, 0, 255};
    for (const char* path : {"--cpu", "--gl"}) {
        SCOPED_TRACE(path);
        const std::string file = out(std::string("both") + path + ".png");
        ASSERT_EQ(runPlexa("render " + zones + " -o " + quoted(file) + " --frames 0 --quiet --drop-zone 0=" +
                           quoted(still) + " --set 'Fill Colour=1,0,0' " + path)
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(file)));
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->getWidth(), 192);
        ASSERT_EQ(got->getHeight(), 108);
        // The empty zone shows the still; the background zone's fill (opaque
        // black in the template) is red; every other pixel is the template's.
        int offGolden = 0, offStill = 0, offFill = 0, offTemplate = 0, filled = 0;
        for (int y = 0; y < 108; ++y)
            for (int x = 0; x < 192; ++x) {
                const std::uint8_t* a = got->getRowAddress(y) + 4 * x;
                const std::uint8_t* t = template_->getRowAddress(y) + 4 * x;
                offGolden += pixelDifference(a, golden->getRowAddress(y) + 4 * x) > 2;
                const bool fill = x >= 8 && x < 104 && y >= 7 && y < 61 && t[0] == 0 && t[1] == 0 && t[2] == 0 &&
                                  t[3] == 255;
                if (x >= 120 && x < 184 && y >= 64 && y < 104) {
                    double expected[4];
                    filledStillPixel(*source, x, y, expected);
                    offStill += colourDifference(a, expected) > 2;
                }
                else if (fill) {
                    ++filled;
                    offFill += pixelDifference(a, red) > 2;
                } else
                    offTemplate += pixelDifference(a, t) > 2;
            }
        EXPECT_GT(filled, 500) << "the template's fill shows beside the picture";
        EXPECT_EQ(offGolden, 0);
        EXPECT_EQ(offStill, 0);
        EXPECT_EQ(offFill, 0);
        EXPECT_EQ(offTemplate, 0);
    }
}

} // namespace
