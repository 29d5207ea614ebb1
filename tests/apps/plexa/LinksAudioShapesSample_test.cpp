// samples/behaviours/links-audio-shapes.plxn through plexa: `plexa values`
// of each driven channel (the linked position and scale, the Custom
// opacity, the track's level and pan, a wriggled and an oscillated vertex)
// with frame 40 asked alone equal to frame 40 of a run over 0 to 59; and
// frames 0, 30 and 59 through `plexa render` on GL and the processor
// against their golden images, with the linked layers found where the links
// put them.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace linksaudioshapessampletest {
namespace {

std::string sample()
{
    return "'" + plexatest::sourceFile("samples/behaviours/links-audio-shapes.plxn") + "'";
}

struct Driven {
    const char* object;
    const char* channel;
};

// The driven channels by name or, for the shapes' first vertex (X of vertex
// 0: the first folder with ID 1 under the vertex list), by identifier.
const Driven kDriven[] = {
    {"Follower", "Properties/Transform/Position/X"},
    {"Follower", "Properties/Transform/Position/Y"},
    {"Scaled", "Properties/Transform/Scale/X"},
    {"Scaled", "Properties/Transform/Scale/Y"},
    {"Custom", "Properties/Blending/Opacity"},
    {"Sound", "Object/Level"},
    {"Sound", "Object/Pan"},
    {"Wriggled", "2/353/117/1/1/2"},
    {"Oscillated", "2/353/117/1/1/2"},
};

TEST(LinksAudioShapesValuesTest, FrameFortyAloneEqualsFrameFortyOfAWholeRun)
{
    for (const Driven& c : kDriven) {
        const std::string what = std::string(" ") + c.object + " " + c.channel;
        SCOPED_TRACE(what);
        const auto whole = plexatest::runPlexa("values " + sample() + what + " --from 0 --to 59");
        const auto alone = plexatest::runPlexa("values " + sample() + what + " --from 40 --to 40");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        const auto all = plexatest::valuesFrameLines(whole.output);
        ASSERT_EQ(all.size(), 60u);
        EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[40]});
        // Each is driven: some frame differs from its keyframed value.
        bool driven = false;
        for (const std::string& line : all) {
            std::istringstream in(line);
            double frame = 0, keyed = 0, value = 0;
            in >> frame >> keyed >> value;
            driven = driven || std::abs(keyed - value) > 1e-9;
        }
        EXPECT_TRUE(driven);
    }
}

TEST(LinksAudioShapesValuesTest, TheCommandShowsTheLinkedValues)
{
    struct Case {
        const char* object;
        const char* channel;
        int frame;
        double value;
    };
    // Worked out from the sample: the follower adds the leader's position
    // (−250 + 500 f / 59, 150) to its own (0, −100) once fully mixed in
    // (frames 15 to 45); the scale is the leader square's size (60 to 120,
    // with the 2-unit border of a shape's bounds on each side) over the
    // scaled square's (60 with the border).
    const Case cases[] = {
        {"Follower", "Properties/Transform/Position/X", 0, 0},
        {"Follower", "Properties/Transform/Position/Y", 0, -100},
        {"Follower", "Properties/Transform/Position/X", 30, -250 + 500 * 30 / 59.0},
        {"Follower", "Properties/Transform/Position/Y", 30, 50},
        {"Scaled", "Properties/Transform/Scale/X", 59, 124 / 64.0},
        {"Custom", "Properties/Blending/Opacity", 30, 0.75},
        {"Sound", "Object/Pan", 0, -100},
        {"Sound", "Object/Level", 30, 1},
    };
    for (const Case& c : cases) {
        const std::string f = std::to_string(c.frame);
        const auto run = plexatest::runPlexa("values " + sample() + " " + c.object + " " + c.channel + " --from " +
                                             f + " --to " + f);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = plexatest::valuesFrameLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NEAR(plexatest::valuesFrameValue(lines[0]), c.value, 1e-6) << c.object << " " << c.channel << " " << f;
    }
}

class LinksAudioShapesRenderTest : public plexatest::ScratchFolderTest {
protected:
    LinksAudioShapesRenderTest() : ScratchFolderTest("plexa-links-audio-shapes") {}
};

/// The RGBA of pixel (x, y) of shape space (centred, y up) in a 720 × 480
/// frame.
std::array<int, 4> at(const KWBitmap& b, double x, double y)
{
    const int col = int(std::floor(360 + x));
    const int row = int(std::floor(240 - y));
    const unsigned char* p = b.getRowAddress(row) + 4 * col;
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(LinksAudioShapesRenderTest, FramesMeetTheirGoldenImagesWithTheLinkedLayersWhereTheLinksPutThem)
{
    struct Frame {
        int frame;
        double followerX, followerY; // the follower square's centre
        double scaledHalf;           // half the scaled square's side
    };
    const auto mix = [](double f) {
        const auto s = [](double u) { return u * u * (3 - 2 * u); };
        return f <= 15 ? s(f / 15) : f > 45 ? 1 - s((f - 45) / 15) : 1.0;
    };
    std::vector<Frame> frames;
    for (int f : {0, 30, 59})
        frames.push_back({f, mix(f) * (-250 + 500 * f / 59.0), -100 + mix(f) * 150, 30 * (64 + 60 * f / 59.0) / 64});
    for (const Frame& fr : frames)
        for (bool cpu : {false, true}) {
            SCOPED_TRACE(std::to_string(fr.frame) + (cpu ? " processor" : " GL"));
            const std::string out =
                _folder + "/las-" + std::to_string(fr.frame) + (cpu ? "-cpu" : "") + ".png";
            ASSERT_EQ(plexatest::runPlexa("render " + sample() + " -o " + quoted(out) + " --frames " +
                                          std::to_string(fr.frame) + (cpu ? " --cpu" : " --gl"))
                          .exitCode,
                      0);
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
            ASSERT_TRUE(got && got->getWidth() == 720 && got->getHeight() == 480) << out;
            const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-links-audio-shapes-") +
                                       std::to_string(fr.frame) + ".png";
            if (!cpu || !plexa::test::updatingGoldenImages())
                plexa::test::expectGoldenImage(got, golden, out);
            // The blue follower square (side 60) at its linked centre: blue
            // inside, nothing 5 units beyond its right and bottom edges.
            const std::array<int, 4> none = {0, 0, 0, 0};
            const auto blue = at(*got, fr.followerX, fr.followerY);
            EXPECT_EQ(blue[0], 0);
            EXPECT_EQ(blue[2], 255);
            EXPECT_EQ(blue[3], 255);
            EXPECT_EQ(at(*got, fr.followerX + 25, fr.followerY - 25)[3], 255) << "inside the follower's corner";
            EXPECT_EQ(at(*got, fr.followerX + 35, fr.followerY), none) << "beyond the follower's right edge";
            EXPECT_EQ(at(*got, fr.followerX, fr.followerY - 35), none) << "below the follower";
            // The green scaled square about (−280, −170): green just inside
            // its scaled edges, nothing just beyond.
            EXPECT_EQ(at(*got, -280 + fr.scaledHalf - 3, -170)[1], 255) << "inside the scaled square";
            EXPECT_EQ(at(*got, -280 + fr.scaledHalf + 3, -170), none) << "beyond the scaled square";
            EXPECT_EQ(at(*got, -280, -170 - fr.scaledHalf - 3), none) << "below the scaled square";
            // The magenta Custom square at (280, −170): its alpha is the
            // opacity its Custom behaviour lowers, 1 − f / 120.
            const auto magenta = at(*got, 280, -170);
            EXPECT_EQ(magenta[0], 255);
            EXPECT_EQ(magenta[1], 0);
            EXPECT_NEAR(magenta[3], 255 * (1 - fr.frame / 120.0), 1) << "the Custom opacity";
        }
}

} // namespace
} // namespace linksaudioshapessampletest
