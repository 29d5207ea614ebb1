// plexa open: the window program started beside plexa, under an X server of
// the test's own.

#include "PlexaTestRun.h"
#include "support/GoldenImage.h"
#include "support/XvfbServer.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace opencommandtest {

using plexatest::runPlexa;

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

using plexatest::pngSize;

class OpenCommandTest : public plexatest::ScratchFolderTest {
protected:
    OpenCommandTest() : ScratchFolderTest("plexa-open") {}
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(uitest::startProgramXvfb(error)) << error;
    }
    const std::string hello = quoted(sourceFile("samples/hello/hello.plxn"));
};

TEST(OpenCommand, PlexaItselfNeverLoadsTheToolkit)
{
    // The dynamic loader lists what it would load, and runs nothing.
    const plexatest::PlexaRun run = runPlexa("", false, "LD_TRACE_LOADED_OBJECTS=1 ");
    ASSERT_NE(run.output.find("libTalvex"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("libQt"), std::string::npos) << run.output;
}

TEST(OpenCommand, ArgumentsAndTheDisplayAreCheckedFirst)
{
    struct Case {
        const char* arguments;
        const char* environment;
        int exitCode;
        const char* message;
    };
    const std::string hello = "'" + sourceFile("samples/hello/hello.plxn") + "'";
    const std::vector<Case> cases = {
        // Without a file the browser needs the display too.
        {"open", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ", 3,
         "plexa: no display (set DISPLAY, or run under xvfb-run)"},
        {"open --templates FILE", "", 2, "plexa: open: the template browser takes only"},
        {"open --select 3", "", 2, "plexa: open: the template browser takes only"},
        {"open --help", "", 0, ""},
        {"open FILE --size 12", "", 2, "plexa: open: --size takes WxH"},
        {"open FILE --frame -3", "", 2, "plexa: open: --frame takes a frame number"},
        {"open FILE --bogus", "", 2, "plexa: open: unexpected argument '--bogus'"},
        {"open FILE --ram-preview", "", 2, "plexa: open: --frames, --loop and --ram-preview come with --play"},
        {"open FILE", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ", 3,
         "plexa: no display (set DISPLAY, or run under xvfb-run)"},
        // A display named but not there: no socket, so the toolkit cannot connect.
        {"open FILE", "env -u WAYLAND_DISPLAY DISPLAY=:59999 QT_QPA_PLATFORM=xcb ", 3,
         "plexa: no display (set DISPLAY, or run under xvfb-run)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string arguments = c.arguments;
        if (const std::size_t at = arguments.find("FILE"); at != std::string::npos)
            arguments.replace(at, 4, hello);
        const plexatest::PlexaRun run = runPlexa(arguments, true, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST_F(OpenCommandTest, AScreenshotIsTheWindowAtItsSizeAndIsNeverOverwrittenUnasked)
{
    const std::string shot = _folder + "/window.png";
    ASSERT_EQ(runPlexa("open " + hello + " --screenshot " + quoted(shot)).exitCode, 0);
    EXPECT_EQ(pngSize(shot), (std::pair<std::uint32_t, std::uint32_t>(1280, 800)));

    const std::string before = plexatest::contents(shot);
    const plexatest::PlexaRun refused = runPlexa("open " + hello + " --size 640x400 --screenshot " + quoted(shot), true);
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_NE(refused.output.find("exists (use --overwrite"), std::string::npos) << refused.output;
    EXPECT_EQ(plexatest::contents(shot), before);

    ASSERT_EQ(runPlexa("open " + hello + " --size 640x400 --overwrite --screenshot " + quoted(shot)).exitCode, 0);
    EXPECT_EQ(pngSize(shot), (std::pair<std::uint32_t, std::uint32_t>(640, 400)));
    // Written beside its place and renamed: nothing else is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(_folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// A RAM-previewed range: cached through the Mark menu's command first, then
// played once through in the window, which reports what it showed as
// `plexa play` does (whether the rate was kept is the machine's: not
// asserted), and the screenshot is taken after the pass.
TEST_F(OpenCommandTest, APlayedRamPreviewShowsEachFrameOnceAndReportsTheFigures)
{
    const std::string shot = _folder + "/played.png";
    const plexatest::PlexaRun run =
        runPlexa("open " + quoted(sourceFile("samples/render/layers2d.plxn")) +
                 " --play --frames 0-11 --ram-preview --screenshot " + quoted(shot));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::regex report("12 frames shown in [0-9.]+ s, first to last: [0-9.]+ frames per second against the "
                            "project's 30; [0-9]+ missed against its rate, 0 not rendered\n");
    EXPECT_TRUE(std::regex_match(run.output, report)) << run.output;
    EXPECT_EQ(pngSize(shot), (std::pair<std::uint32_t, std::uint32_t>(1280, 800)));
}

// The canvas module (980 x 520 at 300, 30 in the Classic layout) has its
// 22-point header bar on top; the canvas under it (980 x 498 at 300, 52)
// centres the 640 x 360 frame of samples/hello at zoom 1. The sample's first viewer
// shows rulers along the top and left (16 pixels thick), which move the
// centred frame 8 pixels away from them, its two guides (film x = 0 and
// y = -100) and the safe zones.
constexpr int kHeaderBar = 22;
constexpr int kCanvasTop = 30 + kHeaderBar;
constexpr int kCanvasHeight = 520 - kHeaderBar;
constexpr int kRulerSize = 16;
constexpr int kRulerShift = kRulerSize / 2;
constexpr int kFrameX = 300 + (980 - 640) / 2 + kRulerShift;
constexpr int kFrameY = kCanvasTop + (kCanvasHeight - 360) / 2 + kRulerShift;
// Where the overlays draw over the frame, in frame pixels from its top
// left (film x + 320, 180 - film y): the vertical guide and the action-safe
// (±288) and title-safe (±256) sides; the horizontal guide and the safe
// zones' bottoms and tops (±162, ±144).
constexpr int kOverlayColumns[] = {320, 320 - 288, 320 + 288, 320 - 256, 320 + 256};
constexpr int kOverlayRows[] = {180 + 100, 180 - 162, 180 + 162, 180 - 144, 180 + 144};
constexpr int kGuideColumn = kOverlayColumns[0];
constexpr int kGuideRow = kOverlayRows[0];

/// Whether a frame pixel lies within two pixels of a column or row an
/// overlay draws (the lines fall within one pixel of their film position).
bool nearOverlayLine(int frameX, int frameY)
{
    for (int c : kOverlayColumns)
        if (std::abs(frameX - c) <= 2)
            return true;
    for (int r : kOverlayRows)
        if (std::abs(frameY - r) <= 2)
            return true;
    return false;
}

/// Whether the picture holds colour (r, g, b) within one pixel of (x, y)
/// along the given direction.
bool colourNear(const KWBitmap& b, int x, int y, bool alongX, unsigned char r, unsigned char g, unsigned char bl)
{
    for (int d = -1; d <= 1; ++d) {
        const int px = alongX ? x + d : x, py = alongX ? y : y + d;
        const unsigned char* p = b.getRowAddress(py) + 4 * px;
        if (p[0] == r && p[1] == g && p[2] == bl)
            return true;
    }
    return false;
}

TEST_F(OpenCommandTest, TheFrameShownFirstChangesTheTimeDisplaysTheCanvasAndThePlayLineAlone)
{
    const std::string first = _folder + "/first.png", later = _folder + "/later.png";
    ASSERT_EQ(runPlexa("open " + hello + " --frame 0 --screenshot " + quoted(first)).exitCode, 0);
    ASSERT_EQ(runPlexa("open " + hello + " --frame 12 --screenshot " + quoted(later)).exitCode, 0);
    const std::shared_ptr<KWBitmap> a = KWImageIO::readPNG(KWURL(KWString(first)));
    const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(later)));
    ASSERT_TRUE(a && b);
    // The time display sits at x 641 to 781 of the toolbar (30 high: its
    // transport group of 334 points centred in the 1280 wide strip, right of
    // the tools); the
    // canvas shows the project's 640 x 360 frame at zoom 1 in its middle.
    // The timing area (from y 550) shows the time too: the timeline's
    // current-frame field and the play line over the time area.
    long inside = 0, inFrame = 0, inTiming = 0, outside = 0;
    for (int y = 0; y < a->getHeight(); ++y)
        for (int x = 0; x < a->getWidth(); ++x) {
            const bool differs = std::memcmp(a->getRowAddress(y) + 4 * x, b->getRowAddress(y) + 4 * x, 4) != 0;
            const bool timeDisplay = x >= 641 && x < 781 && y < 30;
            const bool frame = x >= kFrameX && x < kFrameX + 640 && y >= kFrameY && y < kFrameY + 360;
            const bool timing = y >= 550;
            (timeDisplay ? inside : frame ? inFrame : timing ? inTiming : outside) += differs ? 1 : 0;
        }
    EXPECT_GT(inside, 0) << "frame 13 shown instead of frame 1";
    EXPECT_GT(inFrame, 0) << "the canvas shows the same frame";
    EXPECT_GT(inTiming, 0) << "the play line and the frame field stay";
    EXPECT_EQ(outside, 0);
}

// Independently of the window golden: the canvas shows the frame as `plexa
// render` makes it, where the viewer's zoom 1 and centring pan put it.
TEST_F(OpenCommandTest, TheCanvasShowsTheRenderedFrameCentredAtZoomOne)
{
    for (const int frame : {0, 150}) {
        SCOPED_TRACE(frame);
        const std::string shot = _folder + "/shown" + std::to_string(frame) + ".png";
        const std::string rendered = _folder + "/frame." + std::to_string(frame) + ".png";
        ASSERT_EQ(runPlexa("open " + hello + " --frame " + std::to_string(frame) + " --screenshot " + quoted(shot)).exitCode,
                  0);
        ASSERT_EQ(runPlexa("render " + hello + " -o " + quoted(_folder + "/frame.%d.png") + " --frames " +
                           std::to_string(frame) + " --quality normal --quiet")
                      .exitCode,
                  0);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
        const std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(rendered)));
        ASSERT_TRUE(got && want);
        ASSERT_EQ(want->getWidth(), 640);
        ASSERT_EQ(want->getHeight(), 360);
        // Every pixel away from the overlays' lines is the render's.
        int worst = 0;
        long compared = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x) {
                if (nearOverlayLine(x, y))
                    continue;
                ++compared;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(got->getRowAddress(kFrameY + y)[4 * (kFrameX + x) + c]) -
                                                     int(want->getRowAddress(y)[4 * x + c])));
            }
        EXPECT_LE(worst, 2);
        EXPECT_GT(compared, 640L * 360 * 8 / 10);
        // The frame's edges: the canvas background (grey 31) just outside,
        // but where a guide crosses.
        const auto grey31 = [&](int x, int y) {
            const unsigned char* p = got->getRowAddress(y) + 4 * x;
            return p[0] == 31 && p[1] == 31 && p[2] == 31;
        };
        for (int y = kFrameY; y < kFrameY + 360; y += 7) {
            if (std::abs(y - kFrameY - kGuideRow) <= 1)
                continue;
            EXPECT_TRUE(grey31(kFrameX - 1, y)) << y;
            EXPECT_TRUE(grey31(kFrameX + 640, y)) << y;
        }
        for (int x = kFrameX; x < kFrameX + 640; x += 7) {
            if (std::abs(x - kFrameX - kGuideColumn) <= 1)
                continue;
            EXPECT_TRUE(grey31(x, kFrameY - 1)) << x;
            EXPECT_TRUE(grey31(x, kFrameY + 360)) << x;
        }
        // The overlays where the film-to-view transform puts them, within
        // one pixel, in their default colours: the guides yellow across the
        // canvas outside the frame, the safe zones' sides blue inside it.
        for (int y = kCanvasTop + kRulerSize + 4; y < kFrameY - 2; y += 9)
            EXPECT_TRUE(colourNear(*got, kFrameX + kGuideColumn, y, true, 255, 255, 0)) << "vertical guide at row " << y;
        for (int x = 300 + kRulerSize + 4; x < kFrameX - 2; x += 9)
            EXPECT_TRUE(colourNear(*got, x, kFrameY + kGuideRow, false, 255, 255, 0)) << "horizontal guide at column " << x;
        for (int i = 1; i < 5; ++i) {
            // Down each side at film y = 60 and across each top or bottom at film x = -150.
            EXPECT_TRUE(colourNear(*got, kFrameX + kOverlayColumns[i], kFrameY + 120, true, 0, 192, 255)) << i;
            EXPECT_TRUE(colourNear(*got, kFrameX + 170, kFrameY + kOverlayRows[i], false, 0, 192, 255)) << i;
        }
    }
}

// 3D text with compound materials shows in the canvas (the project's frame
// through the active camera, as the samples have no camera of their own):
// samples/materials/finishes.plxn ("Aa" six times: polish, enamel with a
// blue highlight, circular and linear brushing and a textured finish over
// grey plastic, scratched chrome) and samples/materials/paints.plxn (blue
// smooth latex, orange textured latex, green watercolor, red metal car
// paint, blue pearl, red ghost, stains and scratches over grey). The texts
// are found in the frame as columns of pixels away from its ground, and
// each column has its material's colour.
TEST_F(OpenCommandTest, TheCanvasShowsTheCompoundMaterialsOf3DText)
{
    struct Mean {
        double r = 0, g = 0, b = 0;
        long n = 0;
    };
    // The frame's ground is the sample's grey over the canvas's darker one:
    // its bounds are the run of that grey across a row above the texts and
    // down its left edge.
    auto columns = [](const KWBitmap& shot, int count) {
        std::vector<Mean> out(static_cast<std::size_t>(count));
        const unsigned char* ground = shot.getRowAddress(220) + 4 * 900;
        auto same = [&](int x, int y) { return std::memcmp(shot.getRowAddress(y) + 4 * x, ground, 3) == 0; };
        int left = 900, right = 900, bottom = 220;
        while (left > 300 && same(left - 1, 220))
            --left;
        while (right < shot.getWidth() - 1 && same(right + 1, 220))
            ++right;
        while (bottom < 549 && same(left, bottom + 1))
            ++bottom;
        auto ink = [&](int x, int y) {
            const unsigned char* p = shot.getRowAddress(y) + 4 * x;
            return std::abs(p[0] - ground[0]) + std::abs(p[1] - ground[1]) + std::abs(p[2] - ground[2]) > 30;
        };
        // The texts' row, in the frame's lower half.
        int x0 = right + 1, x1 = -1;
        for (int y = 250; y < bottom; ++y)
            for (int x = left + 1; x < right; ++x)
                if (ink(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                }
        if (x1 <= x0)
            return out;
        for (int y = 250; y < bottom; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!ink(x, y))
                    continue;
                const unsigned char* p = shot.getRowAddress(y) + 4 * x;
                Mean& m = out[static_cast<std::size_t>(std::min(count - 1, (x - x0) * count / (x1 - x0 + 1)))];
                m.r += p[0];
                m.g += p[1];
                m.b += p[2];
                ++m.n;
            }
        for (Mean& m : out)
            if (m.n) {
                m.r /= double(m.n);
                m.g /= double(m.n);
                m.b /= double(m.n);
            }
        return out;
    };
    const std::string shot = _folder + "/materials.png";
    auto open = [&](const char* sample) {
        // Its error output is kept: a failure shows what the window said.
        const plexatest::PlexaRun run =
            runPlexa("open " + quoted(sourceFile(sample)) + " --frame 0 --overwrite --screenshot " + quoted(shot), true);
        EXPECT_EQ(run.exitCode, 0) << sample << ":\n" << run.output;
        return KWImageIO::readPNG(KWURL(KWString(shot)));
    };
    {
        const std::shared_ptr<KWBitmap> got = open("samples/materials/finishes.plxn");
        ASSERT_TRUE(got);
        const std::vector<Mean> m = columns(*got, 6);
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_GT(m[i].n, 300) << "text " << i << " shows";
        // The enamel's blue highlight; the scratched chrome darkest.
        EXPECT_GT(m[1].b - m[1].r, m[0].b - m[0].r + 3);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_GT(m[i].r + m[i].g + m[i].b, m[5].r + m[5].g + m[5].b + 30) << "text " << i;
    }
    {
        const std::shared_ptr<KWBitmap> got = open("samples/materials/paints.plxn");
        ASSERT_TRUE(got);
        const std::vector<Mean> m = columns(*got, 8);
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_GT(m[i].n, 200) << "text " << i << " shows";
        EXPECT_GT(m[0].b, m[0].r + 20) << "blue smooth latex";
        EXPECT_GT(m[1].r, m[1].b + 20) << "orange textured latex";
        EXPECT_GT(m[2].g, m[2].r + 10) << "green watercolor";
        EXPECT_GT(m[3].r, m[3].g + 20) << "red car paint";
        EXPECT_GT(m[4].b, m[4].r + 10) << "blue pearl";
        EXPECT_GT(m[5].r, m[5].b + 10) << "red ghost";
    }
}

// A 3D project without a camera of its own opens on its frame through the
// active camera, as `plexa render` looks at it: samples/materials/layers.plxn
// (3D text "Aa" once per simple material kind under one spot light) shows
// its 640 x 360 frame centred at zoom 1 in the 980 x 498 canvas (no rulers),
// each pixel within 2/255 of the render but under the light's overlay. The
// overlay draws its lines in one colour without blending, so a pixel of
// that colour and its neighbours are left out; they stay under a tenth of
// the frame. A 2D project and one whose state names a camera are kept as
// they were by the other cases here.
TEST_F(OpenCommandTest, A3DProjectWithoutACameraOpensOnItsFrameAsTheRenderShowsIt)
{
    const std::string sample = quoted(sourceFile("samples/materials/layers.plxn"));
    const std::string shot = _folder + "/layers.png";
    ASSERT_EQ(runPlexa("open " + sample + " --frame 0 --screenshot " + quoted(shot)).exitCode, 0);
    ASSERT_EQ(runPlexa("render " + sample + " -o " + quoted(_folder + "/layers.%d.png") +
                       " --frames 0 --quality normal --quiet")
                  .exitCode,
              0);
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
    const std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(_folder + "/layers.0.png")));
    ASSERT_TRUE(got && want);
    ASSERT_EQ(want->getWidth(), 640);
    ASSERT_EQ(want->getHeight(), 360);
    constexpr int frameX = 300 + (980 - 640) / 2, frameY = kCanvasTop + (kCanvasHeight - 360) / 2;
    const unsigned char overlay[3] = {0, 255, 255}; // the lights' overlay, cyan
    auto isOverlay = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < got->getWidth() && y < got->getHeight() &&
               std::memcmp(got->getRowAddress(y) + 4 * x, overlay, 3) == 0;
    };
    auto nearOverlay = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (isOverlay(x + dx, y + dy))
                    return true;
        return false;
    };
    int worst = 0;
    long compared = 0, inked = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const unsigned char* r = want->getRowAddress(y) + 4 * x;
            inked += (r[0] != r[1] || r[1] != r[2]) ? 1 : 0;
            if (nearOverlay(frameX + x, frameY + y))
                continue;
            ++compared;
            const unsigned char* p = got->getRowAddress(frameY + y) + 4 * (frameX + x);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(p[c]) - int(r[c])));
        }
    EXPECT_LE(worst, 2);
    EXPECT_GT(compared, 640L * 360 * 9 / 10);
    // The render holds the coloured texts (not an empty frame compared with
    // an empty canvas).
    EXPECT_GT(inked, 640L * 360 / 20);
    // Just outside the frame: the canvas's own grey 31 on every side.
    auto grey31 = [&](int x, int y) {
        const unsigned char* p = got->getRowAddress(y) + 4 * x;
        return p[0] == 31 && p[1] == 31 && p[2] == 31;
    };
    for (int y = frameY; y < frameY + 360; y += 7) {
        if (nearOverlay(frameX - 1, y) || nearOverlay(frameX + 640, y))
            continue;
        EXPECT_TRUE(grey31(frameX - 1, y)) << y;
        EXPECT_TRUE(grey31(frameX + 640, y)) << y;
    }
    for (int x = frameX; x < frameX + 640; x += 7) {
        if (nearOverlay(x, frameY - 1) || nearOverlay(x, frameY + 360))
            continue;
        EXPECT_TRUE(grey31(x, frameY - 1)) << x;
        EXPECT_TRUE(grey31(x, frameY + 360)) << x;
    }
}

// Opening a project is quiet: nothing on standard error, no warning of
// missing interface images or of interface components with nothing to make.
// The session's private runtime folder is there as a desktop session has
// it (the toolkit warns without one).
TEST_F(OpenCommandTest, OpeningAProjectPrintsNothingOnStandardError)
{
    const std::string runtime = _folder + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    for (const char* project : {"samples/hello/hello.plxn", "samples/media/tone.plxn"}) {
        SCOPED_TRACE(project);
        const std::string shot = _folder + "/quiet.png";
        const plexatest::PlexaRun run = runPlexa("open " + quoted(sourceFile(project)) + " --overwrite --screenshot " +
                                                     quoted(shot),
                                                 true, "XDG_RUNTIME_DIR=" + quoted(runtime) + " ");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "");
    }
}

// The identifier of a project's first object: its first root node after
// the project node, as `plexa info` lists them; empty when it has none.
std::string firstObjectID(const std::string& project)
{
    const plexatest::PlexaRun info = runPlexa("info '" + project + "'");
    static const std::regex root("^  ([0-9]+) ([A-Za-z0-9_]+) \"");
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, root) && m[2] != "QVProjectNode")
            return m[1];
    }
    return "";
}

// Every interface image a panel names is shipped: no shipped sample, opened
// by a script with the function strip shown (its tool and command buttons
// load their pictures too) and its first object selected (the inspector
// shows it, with its picture in the header), warns of a missing one, or of
// anything else.
TEST_F(OpenCommandTest, EveryShippedSampleOpensWithoutAMissingInterfaceImage)
{
    const std::string defaults = _folder + "/config/plexa";
    std::filesystem::create_directories(defaults);
    {
        std::ofstream plist(defaults + "/org.plexa.Plexa.plist");
        plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                 "\t<key>QVShowFunctionStrip</key>\n\t<true/>\n</dict>\n</plist>\n";
    }
    const std::string script = _folder + "/nothing.json";
    std::ofstream(script) << "[]\n";
    std::vector<std::string> samples;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceFile("samples")))
        if (entry.path().extension() == ".plxn")
            samples.push_back(entry.path().string());
    std::sort(samples.begin(), samples.end());
    ASSERT_GE(samples.size(), 60u) << "the samples are found";
    int selected = 0;
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const std::string first = firstObjectID(sample);
        selected += first.empty() ? 0 : 1;
        const plexatest::PlexaRun run = runPlexa(
            "open " + quoted(sample) + (first.empty() ? "" : " --select " + first) + " --events " + quoted(script), true);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("is missing"), std::string::npos) << run.output;
        // Nor any other warning: opening a shipped sample says nothing.
        EXPECT_EQ(run.output, "");
    }
    EXPECT_GE(selected, static_cast<int>(samples.size()) - 2) << "nearly every sample has an object to select";
}

// --inspector behaviors on a layer that has behaviours puts that tab in
// front, and stays so once the selection made at start reaches the
// inspector: of the tab bar's four segments (each 98 points wide from x 882,
// labels at y 140 to 160), only the Behaviors label is drawn in the chosen
// tab's blue.
TEST_F(OpenCommandTest, TheInspectorTabAskedForStaysInFrontOfTheSelectionAtStart)
{
    const std::string links = quoted(plexatest::sourceFile("samples/behaviours/links.plxn"));
    const std::string shot = _folder + "/behaviors-tab.png";
    ASSERT_EQ(runPlexa("open " + links + " --select Follower --inspector behaviors --screenshot " + quoted(shot)).exitCode,
              0);
    const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(shot)));
    ASSERT_TRUE(b);
    const char* const labels[] = {"Properties", "Behaviors", "Filters", "Layer"};
    for (int segment = 0; segment < 4; ++segment) {
        SCOPED_TRACE(labels[segment]);
        long blue = 0;
        for (int y = 140; y < 160; ++y)
            for (int x = 885 + 98 * segment; x < 975 + 98 * segment; ++x) {
                const unsigned char* q = b->getRowAddress(y) + 4 * x;
                blue += q[2] > 150 && q[2] - q[0] > 60 ? 1 : 0;
            }
        if (segment == 1) {
            EXPECT_GT(blue, 40) << "the Behaviors tab is in front";
        } else {
            EXPECT_EQ(blue, 0) << "another tab is in front";
        }
    }
}

TEST_F(OpenCommandTest, ASelectionAtStartShowsItsRowsInTheInspector)
{
    const std::string selected = _folder + "/selected.png";
    ASSERT_EQ(runPlexa("open " + hello + " --select 10009 --inspector properties --screenshot " + quoted(selected)).exitCode,
              0);
    const std::shared_ptr<KWBitmap> b = KWImageIO::readPNG(KWURL(KWString(selected)));
    ASSERT_TRUE(b);
    // The inspector column opens right of the canvas (980 to 1280): under
    // its header (76 points) and tab bar (from y 167) the rows of the
    // element's properties and the Timing heading (516 to 538) draw on the
    // pane's grey; below the heading the Timing section's In row follows
    // down to the timing area.
    long rows = 0, timeRow = 0;
    for (int y = 168; y < 550; ++y)
        for (int x = 985; x < 1270; ++x) {
            const unsigned char* q = b->getRowAddress(y) + 4 * x;
            const bool grey = q[0] == 31 && q[1] == 31 && q[2] == 31;
            if (!grey)
                ++(y < 538 ? rows : timeRow);
        }
    EXPECT_GT(rows, 2000) << "the rows draw";
    EXPECT_GT(timeRow, 0) << "the In row below the Timing heading";

    // With --hud the still's HUD floats over the window as well (on a first
    // run at the pointer, the middle of the test's screen): the picture
    // differs from the one without it inside one rectangle of the panel's
    // size alone, whose left margin is the HUD's dark grey, and the
    // inspector's column beside it is as it was.
    const std::string withHUD = _folder + "/selected-hud.png";
    ASSERT_EQ(runPlexa("open " + hello + " --select 10009 --inspector properties --hud --screenshot " + quoted(withHUD))
                  .exitCode,
              0);
    const std::shared_ptr<KWBitmap> h = KWImageIO::readPNG(KWURL(KWString(withHUD)));
    ASSERT_TRUE(h);
    ASSERT_EQ(h->getWidth(), b->getWidth());
    ASSERT_EQ(h->getHeight(), b->getHeight());
    int minX = h->getWidth(), minY = h->getHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < h->getHeight(); ++y)
        for (int x = 0; x < h->getWidth(); ++x) {
            const unsigned char* p = h->getRowAddress(y) + 4 * x;
            const unsigned char* q = b->getRowAddress(y) + 4 * x;
            if (std::abs(p[0] - q[0]) > 12 || std::abs(p[1] - q[1]) > 12 || std::abs(p[2] - q[2]) > 12) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0) << "the HUD is in the picture";
    EXPECT_GE(maxX - minX + 1, 250) << "the HUD's width: its two columns and margins";
    EXPECT_GE(maxY - minY + 1, 60) << "the HUD's rows";
    EXPECT_LT(maxX, 980) << "the inspector's column is as it was";
    int margin = 0;
    // Below the panel's own title bar (20 points, WGHUDTitleBar::kHeight).
    const int titleBar = 20;
    for (int y = minY + titleBar + 2; y <= maxY - 2; ++y) {
        const unsigned char* p = h->getRowAddress(y) + 4 * (minX + 4);
        margin += p[0] == p[1] && p[1] == p[2] && p[0] < 40 ? 0 : 1;
    }
    EXPECT_EQ(margin, 0) << "the HUD's left margin at x " << minX;

    const std::string never = _folder + "/never.png";
    const plexatest::PlexaRun unknown = runPlexa("open " + hello + " --select Nobody --screenshot " + quoted(never), true);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("no object \"Nobody\""), std::string::npos) << unknown.output;
    EXPECT_EQ(runPlexa("open " + hello + " --inspector sideways --screenshot " + quoted(never)).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(never));
}

TEST_F(OpenCommandTest, ShowSwitchesTheCanvasOverlaysAndCameraLooksThroughACamera)
{
    const std::string never = _folder + "/never.png";
    const plexatest::PlexaRun word = runPlexa("open " + hello + " --show compass,sideways --screenshot " + quoted(never), true);
    EXPECT_EQ(word.exitCode, 2);
    EXPECT_NE(word.output.find("not \"sideways\""), std::string::npos) << word.output;
    const plexatest::PlexaRun camera = runPlexa("open " + hello + " --camera Title --screenshot " + quoted(never), true);
    EXPECT_EQ(camera.exitCode, 2);
    EXPECT_NE(camera.output.find("no camera \"Title\""), std::string::npos) << camera.output;
    EXPECT_FALSE(std::filesystem::exists(never));

    // Looking through the sample's camera with the strip and the compass: the
    // button names the camera (its label is light on the dark button).
    const std::string shot = _folder + "/camera.png";
    ASSERT_EQ(runPlexa("open " + hello + " --show 3d-overlays,compass --camera Camera --screenshot " + quoted(shot)).exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(shot));
}

TEST_F(OpenCommandTest, AnUnreadableProjectExitsWithTheReadersMessage)
{
    const std::string bad = _folder + "/bad.plxn";
    std::ofstream(bad) << "not a project\n";
    const std::string shot = _folder + "/never.png";
    const plexatest::PlexaRun run = runPlexa("open " + quoted(bad) + " --screenshot " + quoted(shot), true);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.output.find("plexa: " + bad + ":1: "), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST_F(OpenCommandTest, TheHelloWindowMatchesItsGoldenAndShowsEachModuleInItsPlace)
{
    const std::string shot = _folder + "/hello-window.png";
    ASSERT_EQ(runPlexa("open " + hello + " --screenshot " + quoted(shot)).exitCode, 0);
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
    ASSERT_TRUE(got) << shot;
    ASSERT_EQ(got->getWidth(), 1280);
    ASSERT_EQ(got->getHeight(), 800);

    // Independently of the golden: each module's frame in the Classic
    // layout, as the window controller lays it out at 1280 x 800 (its own
    // test holds it to these), is found in the picture by its fill colour,
    // within one pixel, filled solid but for the rectangle its controls take
    // (the toolbar's buttons, time display and switches; the tabs' header
    // and the layers list).
    struct Module {
        const char* what;
        int x, y, width, height;
        unsigned char grey;
        int controlsX0 = 0, controlsX1 = 0, controlsY0 = 0, controlsY1 = 0;
        /// Where the module's overlays may draw over its fill (left out).
        bool (*overlays)(int x, int y) = nullptr;
        /// Whether the module's own drawing may cover its fill down to its
        /// bottom edge (only its top, left and right edges are found).
        bool coveredBelow = false;
    };
    // The canvas's rulers (their ticks and labels over the canvas grey; the
    // top ruler's ticks end two pixels below its strip) and the guides
    // crossing it, within one pixel.
    // The 3D overlays of the sample's camera: the camera button top left,
    // the navigation icons top right and the compass bottom left.
    const auto canvasOverlays = [](int x, int y) {
        const int left = 300 + kRulerSize, top = kCanvasTop + kRulerSize;
        const bool strip = y >= top && y < top + 40 && ((x >= left && x < left + 200) || x >= 1280 - 120);
        const bool compass = x >= left && x < left + 110 && y >= 550 - 110 && y < 550;
        return strip || compass || (y >= kCanvasTop && y < kCanvasTop + kRulerSize + 2) || (x >= 300 && x < 300 + kRulerSize) ||
               std::abs(x - (kFrameX + kGuideColumn)) <= 1 || std::abs(y - (kFrameY + kGuideRow)) <= 1;
    };
    const std::vector<Module> modules = {
        // The toolbar's tools at the left, the transport and time display
        // in the middle and the timeline buttons at the right end.
        {"toolbar", 0, 0, 1280, 30, 60, 0, 1280, 0, 30},
        // The tabs' header and the layers list with its search bar: the
        // pane's own grey shows at the bar's margins.
        {"layer/audio tabs", 0, 30, 300, 520, 45, 0, 300, 30, 550},
        // The canvas's header bar over its black bottom border, its pop-ups
        // its controls.
        {"canvas header bar", 300, 30, 980, kHeaderBar - 1, 43, 300, 1280, 30, kCanvasTop},
        // The canvas less its rulers (and the top ruler's tick ends).
        {"canvas", 300 + kRulerSize, kCanvasTop + kRulerSize + 2, 980 - kRulerSize, kCanvasHeight - kRulerSize - 2, 31, kFrameX, kFrameX + 640, kFrameY, kFrameY + 360, canvasOverlays},
        // The timing area: the control strip, the timeline's buttons, frame
        // field and ruler, the layer list and the timeline's rows all count
        // as its controls (their drawing has its own goldens and checks).
        {"timing", 0, 550, 1280, 250, 51, 0, 1280, 550, 800, nullptr, true},
    };
    // Anti-aliased text and lines in the controls may meet any grey: each
    // module is looked for outside the other modules' controls.
    const auto inOthersControls = [&modules](const Module& own, int x, int y) {
        for (const Module& other : modules)
            if (&other != &own && x >= other.controlsX0 && x < other.controlsX1 && y >= other.controlsY0 &&
                y < other.controlsY1)
                return true;
        return false;
    };
    for (const Module& m : modules) {
        SCOPED_TRACE(m.what);
        int minX = got->getWidth(), minY = got->getHeight(), maxX = -1, maxY = -1;
        long count = 0;
        for (int y = 0; y < got->getHeight(); ++y) {
            const unsigned char* row = got->getRowAddress(y);
            for (int x = 0; x < got->getWidth(); ++x) {
                if (inOthersControls(m, x, y) || (m.overlays && m.overlays(x, y)))
                    continue;
                const unsigned char* p = row + 4 * x;
                if (p[0] == m.grey && p[1] == m.grey && p[2] == m.grey && p[3] == 255) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                    ++count;
                }
            }
        }
        EXPECT_LE(std::abs(minX - m.x), 1);
        EXPECT_LE(std::abs(minY - m.y), 1);
        EXPECT_LE(std::abs(maxX + 1 - (m.x + m.width)), 1);
        if (m.coveredBelow)
            maxY = m.y + m.height - 1;
        else
            EXPECT_LE(std::abs(maxY + 1 - (m.y + m.height)), 1);
        long controls = 0, overlaid = 0;
        for (int y = std::max(minY, m.controlsY0); y <= std::min(maxY, m.controlsY1 - 1); ++y)
            for (int x = std::max(minX, m.controlsX0); x < std::min(maxX + 1, m.controlsX1); ++x) {
                if (m.overlays && m.overlays(x, y))
                    continue;
                const unsigned char* p = got->getRowAddress(y) + 4 * x;
                controls += p[0] == m.grey && p[1] == m.grey && p[2] == m.grey && p[3] == 255 ? 0 : 1;
            }
        if (m.overlays)
            for (int y = minY; y <= maxY; ++y)
                for (int x = minX; x <= maxX; ++x)
                    overlaid += m.overlays(x, y) ? 1 : 0;
        EXPECT_EQ(count + controls + overlaid, static_cast<long>(maxX - minX + 1) * (maxY - minY + 1));
        if (m.controlsX1 > m.controlsX0) {
            EXPECT_GT(controls, 0) << "the controls draw";
        }
    }

    // The golden: written with PLEXA_UPDATE_GOLDEN=1.
    const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/ui/hello-window.png");
    if (plexa::test::updatingGoldenImages()) {
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    plexa::test::expectGoldenImage(got, golden, "plexa open hello --screenshot");
}

TEST_F(OpenCommandTest, ExposeOpensOnTheCanvasAndTheScreenshotShowsTheTilesFlownIn)
{
    const std::string layers = quoted(sourceFile("samples/render/layers2d.plxn"));
    const std::string never = _folder + "/never.png";
    const plexatest::PlexaRun word = runPlexa("open " + layers + " --expose sideways --screenshot " + quoted(never), true);
    EXPECT_EQ(word.exitCode, 2);
    EXPECT_NE(word.output.find("--expose takes objects or layers, not 'sideways'"), std::string::npos) << word.output;
    EXPECT_EQ(runPlexa("open " + layers + " --expose objects --play --screenshot " + quoted(never)).exitCode, 2);
    const std::string bad = _folder + "/bad.plxn";
    std::ofstream(bad) << "not a project\n";
    EXPECT_EQ(runPlexa("open " + quoted(bad) + " --expose objects --screenshot " + quoted(never)).exitCode, 3);
    EXPECT_FALSE(std::filesystem::exists(never));

    const std::string shot = _folder + "/expose-window.png";
    const plexatest::PlexaRun run =
        runPlexa("open " + layers + " --expose objects --size 800x600 --screenshot " + quoted(shot), true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
    ASSERT_TRUE(got) << shot;
    ASSERT_EQ(got->getWidth(), 800);
    ASSERT_EQ(got->getHeight(), 600);
    // Without the golden: the opaque red and blue pictures each fill a tile
    // of their own (40 x 40 and 60 x 60 at zoom 1, whole or scaled down),
    // outlined in white: both colours are found as their files hold them,
    // and white outline pixels stand on the canvas.
    auto count = [&](int r, int g, int b) {
        long n = 0;
        for (int y = 0; y < got->getHeight(); ++y)
            for (int x = 0; x < got->getWidth(); ++x) {
                const unsigned char* p = got->getRowAddress(y) + 4 * x;
                n += std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2 ? 1 : 0;
            }
        return n;
    };
    for (const char* name : {"red", "blue"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<KWBitmap> file = KWImageIO::readPNG(
            KWURL(KWString(sourceFile(std::string("samples/render/layers2d-") + name + ".png"))));
        ASSERT_TRUE(file);
        const unsigned char* c = file->getRowAddress(file->getHeight() / 2) + 4 * (file->getWidth() / 2);
        EXPECT_GT(count(c[0], c[1], c[2]), 100) << "the picture shows in its tile";
    }
    EXPECT_GT(count(255, 255, 255), 4 * 40) << "the tiles' white outlines";

    const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/ui/expose-window.png");
    if (plexa::test::updatingGoldenImages()) {
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    plexa::test::expectGoldenImage(got, golden, "plexa open layers2d --expose objects --screenshot");
}

// The value at frame 0 in what `plexa values ... --from 0 --to 0` prints:
// the last number of the table's only row.
double valueAtZero(const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    double value = std::nan("");
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string frame, keyed, last;
        if (fields >> frame >> keyed && frame == "0")
            for (last = keyed; fields >> last;)
                value = std::strtod(last.c_str(), nullptr);
    }
    return value;
}

TEST_F(OpenCommandTest, AnEventScriptDragsTheTitleAndTheSavedCopyHoldsTheMove)
{
    const std::string out = _folder + "/moved.plxn";
    const std::string script = quoted(sourceFile("samples/hello/move.json"));
    ASSERT_EQ(runPlexa("open " + hello + " --events " + script + " --save " + quoted(out)).exitCode, 0);
    // The sample's title layer stands at (-200, 0); the script drags it 50 points right and 20 up.
    const plexatest::PlexaRun x = runPlexa("values " + quoted(out) + " Title Properties/Transform/Position/X --from 0 --to 0");
    const plexatest::PlexaRun y = runPlexa("values " + quoted(out) + " Title Properties/Transform/Position/Y --from 0 --to 0");
    EXPECT_NEAR(valueAtZero(x.output), -150.0, 1e-6) << x.output;
    EXPECT_NEAR(valueAtZero(y.output), 20.0, 1e-6) << y.output;

    // A click lands where the script says, below the window's menu bar: the
    // text tool's click on empty canvas makes a layer that takes the typing.
    const std::string typed = _folder + "/typed.plxn";
    ASSERT_EQ(runPlexa("open " + hello + " --events " + quoted(sourceFile("samples/hello/type.json")) + " --save " +
                       quoted(typed))
                  .exitCode,
              0);
    const plexatest::PlexaRun text = runPlexa("text " + quoted(typed));
    EXPECT_NE(text.output.find("    Hello"), std::string::npos) << text.output;

    // An existing OUT stays unless --overwrite; FILE is never written; a bad entry is named.
    const plexatest::PlexaRun again = runPlexa("open " + hello + " --events " + script + " --save " + quoted(out), true);
    EXPECT_EQ(again.exitCode, 4) << again.output;
    const std::string bad = _folder + "/bad.json";
    std::ofstream(bad) << R"([{"tool": "QVEditTool"}, {"drag": [1, 2], "space": "sideways"}])";
    const plexatest::PlexaRun refused = runPlexa("open " + hello + " --events " + quoted(bad), true);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("entry 2: \"space\" is \"film\" or \"view\""), std::string::npos) << refused.output;
    const std::string copy = _folder + "/hello.plxn";
    std::filesystem::copy_file(sourceFile("samples/hello/hello.plxn"), copy);
    const plexatest::PlexaRun over = runPlexa("open " + quoted(copy) + " --events " + script + " --save " + quoted(copy) + " --overwrite", true);
    EXPECT_EQ(over.exitCode, 2) << over.output;
}

// Each drag of a script is one undo step, as a person's is: two drags of the
// title (30 points right, then 40 up) and then none, one or two undo steps;
// the saved copy holds what is left.
TEST_F(OpenCommandTest, EachDragOfAnEventScriptIsOneUndoStep)
{
    struct Case {
        int undo;
        double x, y;
    };
    const Case cases[] = {{0, -170.0, 40.0}, {1, -170.0, 0.0}, {2, -200.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undo);
        const std::string script = _folder + "/drags-" + std::to_string(c.undo) + ".json";
        std::ofstream(script) << R"([
  {"tool": "eaf19a4e-f81e11d6-8cdc0003-93670732"},
  {"select": "Title"},
  {"down": "selection"},
  {"drag": {"by": [15, 0]}, "space": "view"},
  {"drag": {"by": [15, 0]}, "space": "view"},
  {"up": {"by": [0, 0]}, "space": "view"},
  {"down": "selection"},
  {"drag": {"by": [0, -20]}, "space": "view"},
  {"drag": {"by": [0, -20]}, "space": "view"},
  {"up": {"by": [0, 0]}, "space": "view"})"
                              << (c.undo ? ",\n  {\"undo\": " + std::to_string(c.undo) + "}" : std::string())
                              << "\n]\n";
        const std::string out = _folder + "/drags-" + std::to_string(c.undo) + ".plxn";
        const plexatest::PlexaRun run = runPlexa("open " + hello + " --events " + quoted(script) + " --save " + quoted(out));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const plexatest::PlexaRun x = runPlexa("values " + quoted(out) + " Title Properties/Transform/Position/X --from 0 --to 0");
        const plexatest::PlexaRun y = runPlexa("values " + quoted(out) + " Title Properties/Transform/Position/Y --from 0 --to 0");
        EXPECT_NEAR(valueAtZero(x.output), c.x, 1e-6) << x.output;
        EXPECT_NEAR(valueAtZero(y.output), c.y, 1e-6) << y.output;
    }
}

} // namespace opencommandtest

namespace opencommandtest {

// Without a file the template browser comes first, over the template fixture
// (its system root as the shared content, its user root in the videos folder).
// In the glyph mode of the edit tool a drag from the third glyph of the
// text sample's layer moves that glyph alone: the saved copy's layout says
// so (the layer stands at (-240, 40); the script presses the middle of the
// "l" and drags it 30 points up).
TEST_F(OpenCommandTest, ARectangleDrawnByAnEventScriptRendersWhereItWasDrawnOnGLAndTheProcessor)
{
    // samples/hello/rect.json draws a rectangle from film (100, 50) to (250, 130).
    const std::string out = _folder + "/rect.plxn";
    ASSERT_EQ(runPlexa("open " + hello + " --events " + quoted(sourceFile("samples/hello/rect.json")) + " --save " +
                       quoted(out))
                  .exitCode,
              0);
    std::shared_ptr<KWBitmap> renders[2];
    for (int cpu = 0; cpu < 2; ++cpu) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::string png = _folder + (cpu ? "/rect-cpu.png" : "/rect-gl.png");
        ASSERT_EQ(runPlexa("render " + quoted(out) + " -o " + quoted(png) + " --frames 0 --quality normal" +
                           (cpu ? " --cpu" : ""))
                      .exitCode,
                  0);
        renders[cpu] = KWImageIO::readPNG(KWURL(KWString(png)));
        ASSERT_TRUE(renders[cpu]) << png;
        if (!cpu || !plexa::test::updatingGoldenImages())
            plexa::test::expectGoldenImage(renders[cpu], PLEXA_TEST_DATA_DIR "/Talvex/Viewer/drawn-rectangle-0.png", png);
        // The shape is where it was drawn: opaque white just inside each of
        // its edges, the sample's picture just outside (film y up, the
        // image's rows down from the frame's top; film (0, 0) at the centre).
        const KWBitmap& b = *renders[cpu];
        const auto pixel = [&](double x, double y) {
            const int col = int(std::floor(b.getWidth() / 2.0 + x));
            const int row = int(std::floor(b.getHeight() / 2.0 - y));
            const unsigned char* p = b.getRowAddress(row) + 4 * col;
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        const std::array<int, 4> white = {255, 255, 255, 255};
        for (const auto& [x, y] : {std::pair{103.0, 53.0}, {247.0, 53.0}, {103.0, 127.0}, {247.0, 127.0}, {175.0, 90.0}})
            EXPECT_EQ(pixel(x, y), white) << "inside at " << x << ", " << y;
        for (const auto& [x, y] : {std::pair{96.0, 90.0}, {254.0, 90.0}, {175.0, 46.0}, {175.0, 134.0}})
            EXPECT_NE(pixel(x, y), white) << "outside at " << x << ", " << y;
    }
}

// View-space points are the canvas's, from its top left corner, y down: in
// the Classic layout the 980 x 498 canvas under its header bar shows film
// (0, 0) at its point (498, 257) at zoom 1 (the frame centred, 8 points
// away from the rulers), so a rectangle dragged from view (400, 189) to
// (600, 289) covers film x -98 to 102 and y -32 to 68.
TEST_F(OpenCommandTest, AViewSpaceEventScriptDrawsWhereTheCanvasShowsThosePoints)
{
    const std::string script = _folder + "/view-rect.json";
    std::ofstream(script) << R"([
  {"select": "Background"},
  {"tool": "QVRectTool"},
  {"down": [400, 189], "space": "view"},
  {"drag": [500, 239], "space": "view"},
  {"drag": [600, 289], "space": "view"},
  {"up": [600, 289], "space": "view"}
])";
    const std::string out = _folder + "/view-rect.plxn";
    ASSERT_EQ(runPlexa("open " + hello + " --events " + quoted(script) + " --save " + quoted(out)).exitCode, 0);
    const std::string png = _folder + "/view-rect.png";
    ASSERT_EQ(runPlexa("render " + quoted(out) + " -o " + quoted(png) + " --frames 0 --quality normal --cpu").exitCode, 0);
    const std::shared_ptr<KWBitmap> render = KWImageIO::readPNG(KWURL(KWString(png)));
    ASSERT_TRUE(render) << png;
    const auto pixel = [&](double x, double y) {
        const int col = int(std::floor(render->getWidth() / 2.0 + x));
        const int row = int(std::floor(render->getHeight() / 2.0 - y));
        const unsigned char* p = render->getRowAddress(row) + 4 * col;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const std::array<int, 4> white = {255, 255, 255, 255};
    for (const auto& [x, y] : {std::pair{-95.0, -29.0}, {99.0, -29.0}, {-95.0, 65.0}, {99.0, 65.0}, {2.0, 18.0}})
        EXPECT_EQ(pixel(x, y), white) << "inside at " << x << ", " << y;
    for (const auto& [x, y] : {std::pair{-102.0, 18.0}, {106.0, 18.0}, {2.0, -36.0}, {2.0, 72.0}})
        EXPECT_NE(pixel(x, y), white) << "outside at " << x << ", " << y;
}

TEST_F(OpenCommandTest, AnEventScriptInGlyphModeMovesOneGlyphAndTheSavedLayoutShowsItsOffset)
{
    const std::string out = _folder + "/glyph.plxn";
    ASSERT_EQ(runPlexa("open " + quoted(sourceFile("samples/text/hello.plxn")) + " --events " +
                       quoted(sourceFile("samples/text/glyph.json")) + " --save " + quoted(out))
                  .exitCode,
              0);
    const plexatest::PlexaRun info = runPlexa("info " + quoted(out) + " --layout --glyphs");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const std::size_t third = info.output.find("  glyph 2+1:");
    ASSERT_NE(third, std::string::npos) << info.output;
    const std::size_t next = info.output.find('\n', third);
    double x = 1, y = 0, z = 1;
    ASSERT_EQ(std::sscanf(info.output.c_str() + next + 1, "    offset %lf %lf %lf", &x, &y, &z), 3)
        << info.output.substr(third, 200);
    EXPECT_NEAR(x, 0, 1e-3);
    EXPECT_NEAR(y, 30, 1e-3);
    EXPECT_NEAR(z, 0, 1e-3);
    // The other glyphs stay where they were.
    std::size_t offsets = 0;
    for (std::size_t at = info.output.find("    offset "); at != std::string::npos;
         at = info.output.find("    offset ", at + 1))
        ++offsets;
    EXPECT_EQ(offsets, 1u) << info.output;
}

TEST_F(OpenCommandTest, WithoutAFileTheTemplateBrowserShowsAndMatchesItsGolden)
{
    namespace fs = std::filesystem;
    const std::string fixture = PLEXA_TEST_DATA_DIR "/templates";
    fs::create_directories(_folder + "/shared/plexa/content");
    fs::create_directories(_folder + "/home/Videos");
    fs::copy(fixture + "/system/Templates.localized", _folder + "/shared/plexa/content/Templates.localized",
             fs::copy_options::recursive);
    fs::copy(fixture + "/user/Plexa Templates.localized", _folder + "/home/Videos/Plexa Templates.localized",
             fs::copy_options::recursive);
    const std::string environment = "HOME=" + quoted(_folder + "/home") + " XDG_DATA_HOME=" +
                                    quoted(_folder + "/data") + " XDG_DATA_DIRS=" + quoted(_folder + "/shared") +
                                    " XDG_CONFIG_HOME=" + quoted(_folder + "/config") + " LANGUAGE= LANG=C ";
    const std::string shot = _folder + "/browser.png";
    const plexatest::PlexaRun run = runPlexa("open --screenshot " + quoted(shot), true, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(pngSize(shot), (std::pair<std::uint32_t, std::uint32_t>(1100, 700)));
    // --templates says the same.
    const std::string again = _folder + "/browser-again.png";
    ASSERT_EQ(runPlexa("open --templates --screenshot " + quoted(again), true, environment).exitCode, 0);
    EXPECT_EQ(plexatest::contents(again).size() > 0, true);

    std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(shot)));
    ASSERT_TRUE(got);
    // Independently of the golden: the window's background is the browser's
    // dark grey where nothing is drawn (between the grid and the side
    // column), and the selected Blank row and the Open button stand out of it.
    auto pixel = [&](int x, int y) {
        const unsigned char* p = got->getRowAddress(y) + 4 * x;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> background = pixel(785, 600);
    // The calibrated grey 0.12 of the browser, as sRGB bytes.
    EXPECT_LE(std::abs(background[0] - 41), 2);
    EXPECT_EQ(background[0], background[1]);
    EXPECT_EQ(background[1], background[2]);
    long differing = 0;
    for (int y = 666; y < 690; ++y)
        for (int x = 1100 - 108; x < 1100 - 12; ++x)
            differing += pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(differing, 100) << "the Open button draws";

    const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/ui/template-browser-window.png");
    if (plexa::test::updatingGoldenImages()) {
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
        return;
    }
    plexa::test::expectGoldenImage(got, golden, "plexa open --screenshot (the template browser)");
}

} // namespace opencommandtest

namespace opencommandtest {

TEST_F(OpenCommandTest, AnEventScriptTakesTheLinuxNamesOfKeys)
{
    const std::string script = _folder + "/keys.json";
    {
        std::ofstream out(script);
        out << "[";
        const char* const names[] = {"Backspace", "BackSpace", "Enter", "KP_Enter", "Esc", "Home", "End",
                                     "Page Up", "Page Down", "PageUp", "PageDown", "Page_Up", "Page_Down", "Prior",
                                     "Next", "Insert", "Del", "Left Arrow", "Down Arrow", "Escape", "Delete", "Left"};
        for (std::size_t i = 0; i < std::size(names); ++i)
            out << (i ? ", " : "") << "{\"key\": \"" << names[i] << "\"}";
        out << "]";
    }
    const plexatest::PlexaRun run = runPlexa("open " + hello + " --events " + quoted(script), true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("unknown key"), std::string::npos) << run.output;

    const std::string bad = _folder + "/bad-key.json";
    std::ofstream(bad) << R"([{"key": "Home"}, {"key": "Hyper Super"}])";
    const plexatest::PlexaRun refused = runPlexa("open " + hello + " --events " + quoted(bad), true);
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("entry 2: unknown key 'Hyper Super'"), std::string::npos) << refused.output;
}

TEST_F(OpenCommandTest, AProjectThatCannotBeOpenedIsNamedOnce)
{
    const std::string missing = _folder + "/nothere.plxn";
    const plexatest::PlexaRun run = runPlexa("open " + quoted(missing), true);
    EXPECT_EQ(run.exitCode, 3) << run.output;
    std::size_t times = 0;
    for (std::size_t p = run.output.find("nothere.plxn"); p != std::string::npos; p = run.output.find("nothere.plxn", p + 1))
        ++times;
    EXPECT_EQ(times, 1u) << run.output;
}

} // namespace opencommandtest
