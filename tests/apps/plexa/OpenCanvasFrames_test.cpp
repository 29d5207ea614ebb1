// plexa open: the canvas draws each frame as `plexa render --view` draws it,
// for shipped samples at a few frames each, under an X server of the test's
// own.

#include "PlexaTestRun.h"
#include "support/GoldenImage.h"
#include "support/XvfbServer.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace opencanvasframestest {

using plexatest::runPlexa;

// The window at its default 1280 x 800: the canvas takes x 300 to 1280 and
// y 52 to 550 (no rulers with the overlays off), and shows a frame that fits
// centred at zoom 1.
constexpr int kCanvasX = 300, kCanvasY = 52, kCanvasWidth = 980, kCanvasHeight = 498;

// The lights' 3D overlay is drawn over the frame whatever the overlay
// preference says, in one colour without blending: its pixels and their
// neighbours are left out (they stay under a tenth of the frame).
constexpr unsigned char kLightOverlay[3] = {0, 255, 255}; // the light colour, cyan

class OpenCanvasFramesTest : public plexatest::ScratchFolderTest {
protected:
    OpenCanvasFramesTest() : ScratchFolderTest("plexa-canvas-frames") {}
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(uitest::startProgramXvfb(error)) << error;
    }
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // No overlay in the canvases of projects that keep none of their own:
        // the frame alone shows where it stands.
        std::filesystem::create_directories(_folder + "/config/plexa");
        std::ofstream(_folder + "/config/plexa/org.plexa.Plexa.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "\t<key>OverlayOptions</key>\n\t<integer>0</integer>\n"
               "\t<key>OverlayOptions2</key>\n\t<integer>0</integer>\n</dict>\n</plist>\n";
        // hello keeps its canvas's overlays in the file: a copy beside its
        // picture without them, and Spin applied to its small picture.
        std::filesystem::create_directory(_folder + "/hello");
        std::filesystem::copy_file(plexatest::sourceFile("samples/hello/hello.png"), _folder + "/hello/hello.png");
        std::string project = plexatest::contents(plexatest::sourceFile("samples/hello/hello.plxn"));
        const std::string overlays = "<overlayOptions>125500</overlayOptions>";
        const std::size_t at = project.find(overlays);
        ASSERT_NE(at, std::string::npos) << "hello.plxn keeps its canvas's overlay options";
        project.replace(at, overlays.size(), "<overlayOptions>0</overlayOptions>");
        std::ofstream(_folder + "/hello/hello.plxn") << project;
        ASSERT_EQ(runPlexa("library apply 'Behaviors/Basic Motion/Spin' " + quoted(_folder + "/hello/hello.plxn") +
                           " -o " + quoted(_folder + "/hello/spin.plxn") + " --select 10009")
                      .exitCode,
                  0);
    }

    std::string project(const std::string& name) const
    {
        return name.rfind("hello/", 0) == 0 ? _folder + "/" + name : plexatest::sourceFile("samples/" + name);
    }
};

struct Case {
    const char* project;
    int frame;
};

TEST_F(OpenCanvasFramesTest, TheCanvasDrawsTheFrameTheRenderDraws)
{
    // hello's small picture moves with its layer's keys (frames 0 to 60);
    // with Spin on it, it is simulated, and stands where the layer leaves
    // it after the last key: at 70 and 170 the canvas once left it out.
    const std::vector<Case> cases = {
        {"hello/hello.plxn", 0},           {"hello/hello.plxn", 45},          {"hello/hello.plxn", 150},
        {"hello/spin.plxn", 30},           {"hello/spin.plxn", 70},           {"hello/spin.plxn", 170},
        {"behaviours/fade-grow.plxn", 20}, {"render/shapes.plxn", 10},        {"render/masks.plxn", 10},
        {"text/hello-crawl.plxn", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " at frame " + std::to_string(c.frame));
        const std::string frame = std::to_string(c.frame);
        const std::string shot = _folder + "/canvas.png", rendered = _folder + "/render." + frame + ".png";
        const plexatest::PlexaRun open = runPlexa("open " + quoted(project(c.project)) + " --frame " + frame +
                                                      " --overwrite --screenshot " + quoted(shot),
                                                  true);
        ASSERT_EQ(open.exitCode, 0) << open.output;
        ASSERT_EQ(runPlexa("render " + quoted(project(c.project)) + " --view normal --frames " + frame + " -o " +
                           quoted(_folder + "/render.%d.png") + " --overwrite --quiet")
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
        const std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(rendered)));
        ASSERT_TRUE(got && want);
        const int w = want->getWidth(), h = want->getHeight();
        ASSERT_TRUE(w <= kCanvasWidth && h <= kCanvasHeight) << w << " x " << h << " does not fit at zoom 1";
        const int x0 = kCanvasX + (kCanvasWidth - w) / 2, y0 = kCanvasY + (kCanvasHeight - h) / 2;
        auto isOverlay = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < got->getWidth() && y < got->getHeight() &&
                   std::memcmp(got->getRowAddress(y) + 4 * x, kLightOverlay, 3) == 0;
        };
        auto nearOverlay = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (isOverlay(x + dx, y + dy))
                        return true;
            return false;
        };
        // The frame as the canvas shows it, opaque, beside the render's, with
        // the overlay's pixels given the render's.
        KWBitmap shown(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        KWBitmap expected(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        long leftOut = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* r = want->getRowAddress(y) + 4 * x;
                const bool overlay = nearOverlay(x0 + x, y0 + y);
                leftOut += overlay ? 1 : 0;
                const unsigned char* p = overlay ? r : got->getRowAddress(y0 + y) + 4 * (x0 + x);
                unsigned char* s = shown.getRowAddress(y) + 4 * x;
                unsigned char* e = expected.getRowAddress(y) + 4 * x;
                for (int k = 0; k < 3; ++k) {
                    s[k] = p[k];
                    e[k] = r[k];
                }
                s[3] = e[3] = 255;
            }
        EXPECT_LT(leftOut, static_cast<long>(w) * h / 10);
        const plexa::test::ImageDifference d = plexa::test::imageDifference(shown, expected);
        EXPECT_TRUE(d.withinGoldenBounds()) << "worst " << d.worst << " at (" << d.worstX << ", " << d.worstY
                                            << "), " << d.beyondOne << " pixels beyond 1/255 (canvas in " << shot
                                            << ")";
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace opencanvasframestest
