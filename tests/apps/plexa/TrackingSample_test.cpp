// samples/tracking/matchmove.plxn end to end: plexa track analyses the disc
// (its Analyze Motion's one track), then plexa render shows the white
// square the Match Move moves by that track. Frames 0, 12 and 23 on GL and
// on the processor: the square's centre (the centroid of the pixels brighter
// than anything the disc frames hold) within half a pixel of the disc's
// drawn centre (40 + 1.5 f, 40 + 0.5 f), and each frame against its golden.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace trackingsampletest {
namespace {

class TrackingSampleRenderTest : public plexatest::ScratchFolderTest {
protected:
    TrackingSampleRenderTest() : ScratchFolderTest("plexa-tracking") {}

    std::string sample(const char* name) const
    {
        return plexatest::sourceFile("samples/tracking/") + name;
    }
    /// The sample analysed into the scratch folder (beside copies of its
    /// frames, so that the project finds them).
    std::string tracked()
    {
        const std::string out = _folder + "/matchmove.plxn";
        const auto run = plexatest::runPlexa("track " + quoted(sample("matchmove.plxn")) + " -o " + quoted(out) +
                                             " --json");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("\"frames\": 24"), std::string::npos) << run.output;
        return out;
    }
    void render(const std::string& project, int frame, const std::string& name, const char* options)
    {
        const auto run = plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(_folder + "/" + name) +
                                             " --frames " + std::to_string(frame) + " " + options + " --quiet");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    void check(const char* prefix, const char* options)
    {
        const std::string project = tracked();
        for (int f : {0, 12, 23}) {
            SCOPED_TRACE(f);
            const std::string name = std::string(prefix) + std::to_string(f) + ".png";
            render(project, f, name, options);
            const auto got = KWImageIO::readPNG(KWURL(KWString(_folder + "/" + name)));
            ASSERT_TRUE(got);
            double sx = 0, sy = 0, n = 0;
            for (int y = 0; y < got->getHeight(); ++y)
                for (int x = 0; x < got->getWidth(); ++x)
                    if (got->getRowAddress(y)[4 * x] > 240) {
                        sx += x + 0.5;
                        sy += y + 0.5;
                        ++n;
                    }
            ASSERT_GT(n, 50);
            EXPECT_NEAR(sx / n, 40 + 1.5 * f, 0.5);
            EXPECT_NEAR(sy / n, 40 + 0.5 * f, 0.5);
            plexa::test::expectGoldenImage(
                got,
                std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-matchmove-").append(std::to_string(f)).append(".png"),
                _folder + "/" + name);
        }
    }
};

TEST_F(TrackingSampleRenderTest, TheSquareFollowsTheDiscOnGL) { check("gl.", "--gl"); }

TEST_F(TrackingSampleRenderTest, TheSquareFollowsTheDiscOnTheProcessor)
{
    if (plexa::test::updatingGoldenImages())
        return; // the goldens come from the GL frames
    check("cpu.", "--cpu");
}

/// The horizontal shift (pixels, to a tenth by a parabola through the
/// best whole shift and its neighbours) that best lays `b` onto `a`, by the
/// mean absolute difference of their middles.
double horizontalShift(const KWBitmap& a, const KWBitmap& b)
{
    // The first byte of each pixel: grey, or the first colour of a render.
    const int pa = a.getPixelFormat().getBytesPerPixel(), pb = b.getPixelFormat().getBytesPerPixel();
    const auto difference = [&](int dx) {
        double sum = 0;
        int n = 0;
        for (int y = 16; y < a.getHeight() - 16; ++y)
            for (int x = 20; x < a.getWidth() - 20; ++x) {
                sum += std::abs(int(a.getRowAddress(y)[pa * x]) - int(b.getRowAddress(y)[pb * (x + dx)]));
                ++n;
            }
        return sum / n;
    };
    int best = 0;
    double bestValue = difference(0);
    for (int dx = -12; dx <= 12; ++dx)
        if (const double d = difference(dx); d < bestValue) {
            best = dx;
            bestValue = d;
        }
    const double l = difference(best - 1), r = difference(best + 1);
    const double curve = l - 2 * bestValue + r;
    return curve > 0 ? best + 0.5 * (l - r) / curve : best;
}

TEST_F(TrackingSampleRenderTest, TheStabilizedClipHoldsStillWhereTheInputShakes)
{
    const std::string out = _folder + "/stabilize.plxn";
    const auto run = plexatest::runPlexa("track " + quoted(sample("stabilize.plxn")) + " -o " + quoted(out));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int f : {0, 1, 2})
        render(out, f, "stab." + std::to_string(f) + ".png", "");
    const auto f0 = KWImageIO::readPNG(KWURL(KWString(_folder + "/stab.0.png")));
    const auto f1 = KWImageIO::readPNG(KWURL(KWString(_folder + "/stab.1.png")));
    const auto f2 = KWImageIO::readPNG(KWURL(KWString(_folder + "/stab.2.png")));
    ASSERT_TRUE(f0 && f1 && f2);
    // The input moves 8 pixels right from frame 0 to 1 and back at 2.
    EXPECT_NEAR(horizontalShift(*f0, *f1), 0, 0.5);
    EXPECT_NEAR(horizontalShift(*f1, *f2), 0, 0.5);
    const auto input = KWImageIO::readPNG(KWURL(KWString(sample("shake_0002.png"))));
    const auto input0 = KWImageIO::readPNG(KWURL(KWString(sample("shake_0001.png"))));
    ASSERT_TRUE(input && input0);
    // The measure sees the shake in the frames themselves.
    EXPECT_NEAR(horizontalShift(*input0, *input), 8, 0.5);
}

} // namespace
} // namespace trackingsampletest
