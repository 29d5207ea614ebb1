// samples/behaviours/orbit.plxn rendered by plexa render: a frame has the
// same bytes alone, in a whole run and first in a chunk; frames 0, 30 and 59
// match their golden images on GL and on the processor; and, apart from the
// goldens, the sun's cube stays on the camera's axis while the others move.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace renderorbittest {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

class RenderOrbitTest : public plexatest::ScratchFolderTest {
protected:
    RenderOrbitTest() : ScratchFolderTest("plexa-orbit") {}

    int render(const std::string& pattern, const std::string& options)
    {
        return plexatest::runPlexa("render " + quoted(_project) + " -o " + quoted(_folder + "/" + pattern) + " " +
                                   options + " --quiet")
            .exitCode;
    }
    std::string bytes(const std::string& name) { return plexatest::contents(_folder + "/" + name); }
    const std::string _project = sourceFile("samples/behaviours/orbit.plxn");
};

TEST_F(RenderOrbitTest, FramesAreTheSameAloneInARangeAndInAChunkAndMatchTheirGoldens)
{
    ASSERT_EQ(render("all.%04d.png", "--frames 0-59"), 0);
    ASSERT_EQ(render("alone.%04d.png", "--frames 40"), 0);
    // Slices of 20 frames: the third starts at frame 40.
    ASSERT_EQ(render("chunk.%04d.png", "--frames 0-59 --chunk 2/3"), 0);
    const std::string inRange = bytes("all.0040.png");
    ASSERT_FALSE(inRange.empty());
    EXPECT_EQ(bytes("alone.0040.png"), inRange) << "frame 40 alone";
    EXPECT_EQ(bytes("chunk.0040.png"), inRange) << "frame 40 first in its chunk";
    EXPECT_EQ(bytes("chunk.0059.png"), bytes("all.0059.png"));
    EXPECT_FALSE(std::filesystem::exists(_folder + "/chunk.0039.png"));

    for (const char* f : {"0000", "0030", "0059"}) {
        SCOPED_TRACE(f);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(_folder + "/all." + f + ".png")));
        ASSERT_TRUE(got);
        plexa::test::expectGoldenImage(got,
                                       std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-orbit-") + f +
                                           ".png",
                                       _folder + "/all." + f + ".png");
    }

    // Independently of the goldens: the sun stays at the origin, on the
    // camera's axis, so its cube's covered run along row 540 through column
    // 960 is centred on the picture's centre (959.5) within a pixel in
    // every frame, while the other cubes move.
    for (const char* f : {"0000", "0030", "0059"}) {
        SCOPED_TRACE(f);
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(_folder + "/all." + f + ".png")));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 1920);
        ASSERT_EQ(got->getHeight(), 1080);
        const unsigned char* row = got->getRowAddress(540);
        // Covered: alpha above one half, so that the camera's depth of
        // field, which softens every cube's rim, does not join the sun's
        // run to a neighbour's blurred rim.
        ASSERT_GT(row[4 * 960 + 3], 127) << "the sun's cube covers the centre";
        int left = 960, right = 960;
        while (left > 0 && row[4 * (left - 1) + 3] > 127)
            --left;
        while (right < 1919 && row[4 * (right + 1) + 3] > 127)
            ++right;
        EXPECT_NEAR((left + right) / 2.0, 959.5, 1.0);
        EXPECT_GT(right - left, 40) << "a cube, not a sliver";
        EXPECT_LT(right - left, 120);
    }
    EXPECT_NE(bytes("all.0000.png"), bytes("all.0030.png"));
    EXPECT_NE(bytes("all.0030.png"), bytes("all.0059.png"));
}

TEST_F(RenderOrbitTest, TheProcessorMeetsTheGoldenFrames)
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
                                       std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-orbit-") + f +
                                           ".png",
                                       _folder + "/cpu." + f + ".png");
    }
}

} // namespace renderorbittest
