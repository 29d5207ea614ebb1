// samples/behaviours/fade-grow.plxn through plexa values: the fade, the
// growth and the snapped angle as the command lists them, and a frame asked
// alone equal to the same frame of a whole run; frames 0, 30 and 59
// rendered on GL and on the processor against their golden images, with
// the fading cube's growth checked apart from the goldens.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace basicmotionsampletest {
namespace {

std::string sample()
{
    return "'" + plexatest::sourceFile("samples/behaviours/fade-grow.plxn") + "'";
}

TEST(BasicMotionValuesTest, EachBehaviourShowsThroughTheCommand)
{
    const double up = std::atan2(250.0 / 30, 5);
    struct Case {
        const char* object;
        const char* channel;
        int frame;
        double value;
    };
    const Case cases[] = {
        {"Fade", "Properties/Blending/Opacity", 0, 0},
        {"Fade", "Properties/Blending/Opacity", 9, 0.6},
        {"Fade", "Properties/Blending/Opacity", 30, 1},
        {"Fade", "Properties/Blending/Opacity", 59, 0},
        {"Fade", "Properties/Transform/Scale/X", 30, 1.5},
        {"Fade", "Properties/Transform/Scale/Y", 59, 1 + 0.5 * 59 / 30},
        {"Snap", "Properties/Transform/Rotation/Z", 10, up},
        {"Snap", "Properties/Transform/Rotation/Z", 45, -up},
        {"Snap", "Properties/Transform/Rotation/X", 45, 0},
    };
    for (const Case& c : cases) {
        const std::string f = std::to_string(c.frame);
        const auto run = plexatest::runPlexa("values " + sample() + " " + c.object + " " + c.channel + " --from " +
                                             f + " --to " + f);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = plexatest::valuesFrameLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NEAR(plexatest::valuesFrameValue(lines[0]), c.value, 1e-12) << c.object << " " << c.channel << " " << c.frame;
    }
}

TEST(BasicMotionValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    const char* channels[][2] = {{"Fade", "Properties/Blending/Opacity"},
                                 {"Fade", "Properties/Transform/Scale/X"},
                                 {"Snap", "Properties/Transform/Rotation/Z"}};
    for (const auto& c : channels) {
        const std::string what = std::string(" ") + c[0] + " " + c[1];
        const auto whole = plexatest::runPlexa("values " + sample() + what + " --from 0 --to 59");
        const auto alone = plexatest::runPlexa("values " + sample() + what + " --from 52 --to 52");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        const auto all = plexatest::valuesFrameLines(whole.output);
        ASSERT_EQ(all.size(), 60u) << what;
        EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[52]}) << what;
    }
}


class BasicMotionRenderTest : public plexatest::ScratchFolderTest {
protected:
    BasicMotionRenderTest() : ScratchFolderTest("plexa-fade-grow") {}

    int render(const std::string& pattern, const std::string& options)
    {
        const std::string project = plexatest::sourceFile("samples/behaviours/fade-grow.plxn");
        return plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(_folder + "/" + pattern) + " " +
                                   options + " --quiet")
            .exitCode;
    }
    std::shared_ptr<KWBitmap> picture(const std::string& name)
    {
        return KWImageIO::readPNG(KWURL(KWString(_folder + "/" + name)));
    }
    /// The coverage of the left half's rows, summed per row and added up
    /// over the rows (the fading cube sits left of the middle, the snapping
    /// one right of it), and the number of rows it covers by more than half.
    struct Coverage {
        double total = 0;
        int rows = 0;
    };
    Coverage leftCoverage(const KWBitmap& image)
    {
        Coverage c;
        for (int y = 0; y < image.getHeight(); ++y) {
            double row = 0;
            double highest = 0;
            for (int x = 0; x < image.getWidth() / 2; ++x) {
                const double a = image.getRowAddress(y)[4 * x + 3] / 255.0;
                row += a;
                highest = std::max(highest, a);
            }
            c.total += row;
            c.rows += highest > 0.5;
        }
        return c;
    }
    void expectGoldens(const std::string& prefix)
    {
        for (const char* f : {"0000", "0030", "0059"}) {
            SCOPED_TRACE(f);
            const std::shared_ptr<KWBitmap> got = picture(prefix + f + ".png");
            ASSERT_TRUE(got);
            plexa::test::expectGoldenImage(
                got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-fade-grow-").append(f).append(".png"),
                _folder + "/" + prefix + f + ".png");
        }
    }
};

TEST_F(BasicMotionRenderTest, TheCubesFadeGrowAndTurnOnGL)
{
    ASSERT_EQ(render("gl.%04d.png", "--frames 0-30:15 --gl"), 0);
    ASSERT_EQ(render("gl.%04d.png", "--frames 59 --gl"), 0);
    // Apart from the goldens: the fading cube is invisible at frame 0 and
    // fully opaque at 15 and 30, where it has grown from 1.25 to 1.5 times
    // its size: its height (centred on the camera's axis, it shows no top
    // or bottom) by 1.2 within a row of pixels.
    const auto first = picture("gl.0000.png");
    const auto mid = picture("gl.0015.png");
    const auto later = picture("gl.0030.png");
    ASSERT_TRUE(first && mid && later);
    EXPECT_EQ(leftCoverage(*first).total, 0.0);
    const int midRows = leftCoverage(*mid).rows, laterRows = leftCoverage(*later).rows;
    ASSERT_GT(midRows, 10);
    EXPECT_NEAR(laterRows, 1.2 * midRows, 1.0);
    expectGoldens("gl.");
}

TEST_F(BasicMotionRenderTest, TheProcessorMeetsTheGoldenFrames)
{
    if (plexa::test::updatingGoldenImages())
        return; // the goldens come from the GL frames
    ASSERT_EQ(render("cpu.%04d.png", "--frames 0-30:30 --cpu"), 0);
    ASSERT_EQ(render("cpu.%04d.png", "--frames 59 --cpu"), 0);
    expectGoldens("cpu.");
}

} // namespace
} // namespace basicmotionsampletest
