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

#include <cstdlib>
#include <string>

namespace trackingsampletest {
namespace {

class TrackingSampleRenderTest : public plexatest::ScratchFolderTest {
protected:
    TrackingSampleRenderTest() : ScratchFolderTest("plexa-tracking") {}

    std::string sample(const char* name) const
    {
        const char* source = std::getenv("PLEXA_SOURCE_DIR");
        return std::string(source ? source : ".") + "/samples/tracking/" + name;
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

TEST_F(TrackingSampleRenderTest, TheSquareFollowsTheDiscOnGL) { check("gl.", ""); }

TEST_F(TrackingSampleRenderTest, TheSquareFollowsTheDiscOnTheProcessor)
{
    if (plexa::test::updatingGoldenImages())
        return; // the goldens come from the GL frames
    check("cpu.", "--cpu");
}

} // namespace
} // namespace trackingsampletest
