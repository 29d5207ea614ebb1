// samples/behaviours/gravity-throw-spin.plxn rendered by plexa render: a
// simulated frame has the same bytes whichever frames are rendered before it
// in the same run, and frames 0, 30 and 59 match their golden images on GL
// and on the processor.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rendersimulationtest {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

struct Centroid {
    double x = 0, y = 0, weight = 0;
};

/// The alpha-weighted centre of a rendered picture.
Centroid centroidOf(const std::string& path)
{
    Centroid c;
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(path)));
    if (!got)
        return c;
    for (int y = 0; y < got->getHeight(); ++y) {
        const unsigned char* row = got->getRowAddress(y);
        for (int x = 0; x < got->getWidth(); ++x) {
            const double a = row[4 * x + 3];
            c.x += a * x;
            c.y += a * y;
            c.weight += a;
        }
    }
    if (c.weight > 0) {
        c.x /= c.weight;
        c.y /= c.weight;
    }
    return c;
}

class RenderSimulationTest : public plexatest::ScratchFolderTest {
protected:
    RenderSimulationTest() : ScratchFolderTest("plexa-simulation") {}

    int render(const std::string& pattern, const std::string& options)
    {
        return plexatest::runPlexa("render " + quoted(_project) + " -o " + quoted(_folder + "/" + pattern) + " " +
                                   options + " --quiet")
            .exitCode;
    }
    std::string frame(const std::string& name) { return plexatest::contents(_folder + "/" + name); }

    const std::string _project = sourceFile("samples/behaviours/gravity-throw-spin.plxn");
};

TEST_F(RenderSimulationTest, AFrameHasTheSameBytesAloneInARangeAndInAChunk)
{
    ASSERT_EQ(render("all.%04d.png", "--frames 0-59"), 0);
    ASSERT_EQ(render("alone.%04d.png", "--frames 40"), 0);
    // Slices of 20 frames: the third starts at frame 40.
    ASSERT_EQ(render("chunk.%04d.png", "--frames 0-59 --chunk 2/3"), 0);
    const std::string inRange = frame("all.0040.png");
    ASSERT_FALSE(inRange.empty());
    EXPECT_EQ(frame("alone.0040.png"), inRange) << "frame 40 alone";
    EXPECT_EQ(frame("chunk.0040.png"), inRange) << "frame 40 first in its chunk";
    EXPECT_FALSE(std::filesystem::exists(_folder + "/chunk.0039.png")) << "the chunk renders its slice only";
    EXPECT_EQ(frame("chunk.0059.png"), frame("all.0059.png"));
    EXPECT_NE(frame("all.0030.png"), inRange) << "the cube moves";

    // Checked apart from the goldens: from frame 31 on the layer no longer
    // turns and only falls, Y = 75 − 15 (t² − 1) at t seconds, so the
    // cube's picture moves straight down, by 18.75 units from frame 30 to
    // 45 and by 43.0167 to frame 59. The camera looks along the axis, so
    // its picture moves in proportion.
    const Centroid c30 = centroidOf(_folder + "/all.0030.png");
    const Centroid c45 = centroidOf(_folder + "/all.0045.png");
    const Centroid c59 = centroidOf(_folder + "/all.0059.png");
    ASSERT_GT(c30.weight, 0.0);
    EXPECT_NEAR(c45.x, c30.x, 0.25);
    EXPECT_NEAR(c59.x, c30.x, 0.25);
    ASSERT_GT(c59.y - c30.y, 10.0) << "rows count down the picture";
    const double fallen30To59 = 15.0 * ((59.0 / 30.0) * (59.0 / 30.0) - 1.0);
    EXPECT_NEAR((c45.y - c30.y) / (c59.y - c30.y), 18.75 / fallen30To59, 0.005);

    // The golden frames, from the whole range on GL.
    for (const char* f : {"0000", "0030", "0059"}) {
        SCOPED_TRACE(f);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(_folder + "/all." + f + ".png")));
        ASSERT_TRUE(got);
        plexa::test::expectGoldenImage(got,
                                       std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-gravity-") + f +
                                           ".png",
                                       _folder + "/all." + f + ".png");
    }
}

TEST_F(RenderSimulationTest, TheProcessorMeetsTheGoldenFrames)
{
    if (plexa::test::updatingGoldenImages())
        return; // the goldens come from the GL frames
    ASSERT_EQ(render("cpu.%04d.png", "--frames 0-30:30 --cpu"), 0);
    ASSERT_EQ(render("cpu.%04d.png", "--frames 59 --cpu"), 0);
    for (const char* f : {"0000", "0030", "0059"}) {
        SCOPED_TRACE(f);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(_folder + "/cpu." + f + ".png")));
        ASSERT_TRUE(got);
        plexa::test::expectGoldenImage(got,
                                       std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-gravity-") + f +
                                           ".png",
                                       _folder + "/cpu." + f + ".png");
    }
}

} // namespace rendersimulationtest
