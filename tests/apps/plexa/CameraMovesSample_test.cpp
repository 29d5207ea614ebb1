// samples/behaviours/camera-moves.plxn through plexa values and plexa
// render: the zooming camera's angle of view and dollied position as the
// command lists them, a frame asked alone equal to the same frame of a
// whole run, and frames 0, 30 and 59 on GL and on the processor against
// their golden images, with the aimed-at cube's place checked apart from
// the goldens.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace cameramovessampletest {
namespace {

std::string project()
{
    return plexatest::sourceFile("samples/behaviours/camera-moves.plxn");
}

std::string sample() { return "'" + project() + "'"; }

TEST(CameraMovesValuesTest, TheZoomAndTheMovesShowThroughTheCommand)
{
    struct Case {
        const char* object;
        const char* channel;
        int frame;
        double value;
    };
    const Case cases[] = {
        {"'Move Camera'", "'Object/Angle of View'", 0, 45},
        {"'Move Camera'", "'Object/Angle of View'", 22, 45 - 12 * 22.0 / 44},
        {"'Move Camera'", "'Object/Angle of View'", 59, 45 - 12},
        {"'Move Camera'", "Properties/Transform/Rotation/Y", 44, 20 * M_PI / 180},
        {"'Move Camera'", "Properties/Transform/Position/Y", 30, 0},
        {"'Aim Camera'", "Properties/Transform/Rotation/Z", 50, 0},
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

TEST(CameraMovesValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    const char* channels[][2] = {{"'Move Camera'", "'Object/Angle of View'"},
                                 {"'Move Camera'", "Properties/Transform/Position/Z"},
                                 {"'Aim Camera'", "Properties/Transform/Rotation/Y"},
                                 {"'Aim Camera'", "Properties/Transform/Rotation/X"}};
    for (const auto& c : channels) {
        const std::string what = std::string(" ") + c[0] + " " + c[1];
        const auto whole = plexatest::runPlexa("values " + sample() + what + " --from 0 --to 59");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        const auto all = plexatest::valuesFrameLines(whole.output);
        ASSERT_EQ(all.size(), 60u) << what;
        for (int f : {30, 52, 59}) {
            const std::string at = std::to_string(f);
            const auto alone = plexatest::runPlexa("values " + sample() + what + " --from " + at + " --to " + at);
            ASSERT_EQ(alone.exitCode, 0) << alone.output;
            EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[std::size_t(f)]})
                << what << " frame " << f;
        }
    }
}

class CameraMovesRenderTest : public plexatest::ScratchFolderTest {
protected:
    CameraMovesRenderTest() : ScratchFolderTest("plexa-camera-moves") {}

    int render(const std::string& pattern, const std::string& options)
    {
        return plexatest::runPlexa("render " + quoted(project()) + " -o " + quoted(_folder + "/" + pattern) + " " +
                                   options + " --quiet")
            .exitCode;
    }
    std::shared_ptr<KWBitmap> picture(const std::string& name)
    {
        return KWImageIO::readPNG(KWURL(KWString(_folder + "/" + name)));
    }
    /// The centre of the covered pixels within 40 pixels of the image's
    /// centre (alpha-weighted).
    static void centreBlob(const KWBitmap& image, double& x, double& y)
    {
        double sum = 0, sx = 0, sy = 0;
        const int cx = image.getWidth() / 2, cy = image.getHeight() / 2;
        for (int j = cy - 40; j < cy + 40; ++j)
            for (int i = cx - 40; i < cx + 40; ++i) {
                const double a = image.getRowAddress(j)[4 * i + 3] / 255.0;
                sum += a;
                sx += a * (i + 0.5);
                sy += a * (j + 0.5);
            }
        x = sum > 0 ? sx / sum : -1;
        y = sum > 0 ? sy / sum : -1;
    }
    void expectGoldens(const std::string& prefix)
    {
        for (const char* f : {"0000", "0030", "0059"}) {
            SCOPED_TRACE(f);
            const std::shared_ptr<KWBitmap> got = picture(prefix + f + ".png");
            ASSERT_TRUE(got);
            plexa::test::expectGoldenImage(
                got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-camera-moves-").append(f).append(".png"),
                _folder + "/" + prefix + f + ".png");
        }
    }
};

TEST_F(CameraMovesRenderTest, TheCamerasMoveAndAimOnGL)
{
    ASSERT_EQ(render("gl.%04d.png", "--frames 0-30:30 --gl"), 0);
    ASSERT_EQ(render("gl.%04d.png", "--frames 59 --gl"), 0);
    // Apart from the goldens: at frame 0 the centre cube sits on the moving
    // camera's axis, at frame 59 the mover on the aiming camera's axis (the
    // solids are lit, so only their covered area counts).
    for (const char* f : {"gl.0000.png", "gl.0059.png"}) {
        SCOPED_TRACE(f);
        const auto image = picture(f);
        ASSERT_TRUE(image);
        double x = 0, y = 0;
        centreBlob(*image, x, y);
        EXPECT_NEAR(x, image->getWidth() / 2.0, 2.5);
        EXPECT_NEAR(y, image->getHeight() / 2.0, 2.5);
    }
    expectGoldens("gl.");
}

TEST_F(CameraMovesRenderTest, TheProcessorMeetsTheGoldenFrames)
{
    if (plexa::test::updatingGoldenImages())
        return; // the goldens come from the GL frames
    ASSERT_EQ(render("cpu.%04d.png", "--frames 0-30:30 --cpu"), 0);
    ASSERT_EQ(render("cpu.%04d.png", "--frames 59 --cpu"), 0);
    expectGoldens("cpu.");
}

} // namespace
} // namespace cameramovessampletest
