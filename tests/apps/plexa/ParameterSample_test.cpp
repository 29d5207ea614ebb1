// samples/behaviours/parameters.plxn through plexa: each layer's Position X
// as plexa values lists it, a frame asked alone equal to the same frame of a
// whole run, and frames 0, 30 and 59 rendered on GL and on the processor
// against their golden images, with the cubes' movement checked apart from
// the goldens.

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

namespace parametersampletest {
namespace {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

std::string sample() { return "'" + sourceFile("samples/behaviours/parameters.plxn") + "'"; }

// Each run asks for a single frame, so a value that needs earlier frames must come out right
// without them having been listed. Reverse at frame 10 expects 49, which is 59 − 10.
TEST(ParameterValuesTest, EachBehaviourShowsThroughTheCommand)
{
    struct Case {
        const char* layer;
        int frame;
        double value;
    };
    const Case cases[] = {
        {"Rate", 59, 60},       {"Ramp", 59, 100},     {"Average", 30, 60},    {"Stop", 45, 40},
        {"Negate", 40, -50},    {"Reverse", 10, 49},   {"Oscillate", 15, 0},   {"Wriggle", 0, 0},
        {"Overshoot", 59, 100}, {"MIDI", 12, 50},      {"Exponential", 59, 100}, {"Logarithmic", 59, 100},
        {"Discrete", 30, 50},   {"Clamp", 0, 0},       {"Clamp", 59, 100},
    };
    for (const Case& c : cases) {
        const std::string f = std::to_string(c.frame);
        const auto run = plexatest::runPlexa("values " + sample() + " " + c.layer +
                                             " Properties/Transform/Position/X --from " + f + " --to " + f);
        // Asserted before the listing is read, so a failed command shows its output, not a wrong
        // count. The count of one then guards the lines[0] below, since from and to name the same
        // frame.
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = plexatest::valuesFrameLines(run.output);
        ASSERT_EQ(lines.size(), 1u) << run.output;
        EXPECT_NEAR(plexatest::valuesFrameValue(lines[0]), c.value, 1e-3) << c.layer << " " << c.frame;
    }
}

TEST(ParameterValuesTest, AFrameAloneEqualsTheSameFrameOfAWholeRun)
{
    for (const char* layer : {"Wriggle", "Randomize", "Oscillate", "Average", "Stop", "Reverse"}) {
        const std::string channel = std::string(" ") + layer + " Properties/Transform/Position/X";
        const auto whole = plexatest::runPlexa("values " + sample() + channel + " --from 0 --to 59");
        const auto alone = plexatest::runPlexa("values " + sample() + channel + " --from 40 --to 40");
        ASSERT_EQ(whole.exitCode, 0) << whole.output;
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        const auto all = plexatest::valuesFrameLines(whole.output);
        ASSERT_EQ(all.size(), 60u) << layer;
        // The run starts at 0, so index 40 is frame 40; the size check above keeps that index in
        // range. Whole lines are compared as text, so there is no tolerance and the other columns
        // must agree too.
        EXPECT_EQ(plexatest::valuesFrameLines(alone.output), std::vector<std::string>{all[40]}) << layer;
    }
}

// While a shape is being filled, x and y hold sums of alpha times position; only the division by
// weight, the sum of alpha, turns them into a centre in pixels.
struct Blob {
    double x = 0, y = 0, weight = 0;
};

/// The alpha-weighted centres of the picture's separate shapes, in rows
/// from the top and left to right within a row.
std::vector<Blob> blobsOf(const KWBitmap& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    // One mark per pixel, row after row. The width is widened to size_t before multiplying, so
    // large pictures do not overflow int.
    std::vector<int> seen(std::size_t(w) * h, 0);
    std::vector<Blob> blobs;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            // A shape starts at any pixel with non-zero alpha, however faint. Its weight is
            // therefore above zero and the division at the end is defined.
            if (seen[std::size_t(y0) * w + x0] || image.getRowAddress(y0)[4 * x0 + 3] == 0)
                continue;
            Blob b;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            // Pixels are marked when pushed, not when popped; otherwise a pixel reached from two
            // neighbours would go on the stack twice and be weighted twice.
            seen[std::size_t(y0) * w + x0] = 1;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                const double a = image.getRowAddress(y)[4 * x + 3];
                b.x += a * x;
                b.y += a * y;
                b.weight += a;
                // Only side neighbours join a shape, so two areas that touch just at a corner
                // count as two blobs.
                const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
                for (const auto& n : next) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                        continue;
                    int& s = seen[std::size_t(n[1]) * w + n[0]];
                    if (!s && image.getRowAddress(n[1])[4 * n[0] + 3] != 0) {
                        s = 1;
                        stack.push_back({n[0], n[1]});
                    }
                }
            }
            b.x /= b.weight;
            b.y /= b.weight;
            blobs.push_back(b);
        }
    // Centres within 20 pixels vertically count as one row: y 100 and 112 are ordered by x, while
    // 100 and 130 are ordered by y. The order is consistent only if the centres of a row stay
    // within 20 pixels of each other and the rows lie further apart.
    std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) {
        if (std::fabs(a.y - b.y) > 20)
            return a.y < b.y;
        return a.x < b.x;
    });
    return blobs;
}

class ParameterRenderTest : public plexatest::ScratchFolderTest {
protected:
    ParameterRenderTest() : ScratchFolderTest("plexa-parameters") {}

    // Returns only the exit code, so callers must assert on it before reading the pictures. The
    // %04d in the pattern becomes the frame number, as in gl.0040.png.
    int render(const std::string& pattern, const std::string& options)
    {
        return plexatest::runPlexa("render " + quoted(_project) + " -o " + quoted(_folder + "/" + pattern) + " " +
                                   options + " --quiet")
            .exitCode;
    }
    std::shared_ptr<KWBitmap> picture(const std::string& name)
    {
        return KWImageIO::readPNG(KWURL(KWString(_folder + "/" + name)));
    }
    // The ASSERT leaves this helper alone, not the calling test: an unreadable picture skips the
    // remaining frames here, and the test is still marked as failed.
    void expectGoldens(const std::string& prefix)
    {
        for (const char* f : {"0000", "0030", "0059"}) {
            SCOPED_TRACE(f);
            const std::shared_ptr<KWBitmap> got = picture(prefix + f + ".png");
            ASSERT_TRUE(got);
            plexa::test::expectGoldenImage(
                got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-parameters-").append(f).append(".png"),
                _folder + "/" + prefix + f + ".png");
        }
    }

    const std::string _project = sourceFile("samples/behaviours/parameters.plxn");
};

TEST_F(ParameterRenderTest, TheCubesMoveAsTheirBehavioursSayOnGL)
{
    ASSERT_EQ(render("gl.%04d.png", "--frames 0-59 --gl"), 0);
    // contents() gives an empty string for a file it cannot read, so without this check two
    // unreadable files would pass the comparison below as equal.
    EXPECT_EQ(plexatest::contents(_folder + "/gl.0040.png").empty(), false);
    ASSERT_EQ(render("alone.%04d.png", "--frames 40 --gl"), 0);
    EXPECT_EQ(plexatest::contents(_folder + "/alone.0040.png"), plexatest::contents(_folder + "/gl.0040.png"));

    // Apart from the goldens: the cubes' horizontal moves from frame 0 to
    // 59 are in proportion to their layers' X (the camera looks along the
    // axis and every cube lies in one plane). Grid places: 0 Rate (+60),
    // 1 Ramp (+100), 4 Negate (−100), 10 MIDI (0), 14 Clamp (+100).
    const auto first = picture("gl.0000.png");
    const auto last = picture("gl.0059.png");
    ASSERT_TRUE(first && last);
    // Blobs are paired between the two frames by index alone. That works only while no cube
    // changes its place in the sorted order and none merge or vanish, hence the check for 15 in
    // both.
    const std::vector<Blob> a = blobsOf(*first), b = blobsOf(*last);
    ASSERT_EQ(a.size(), 15u);
    ASSERT_EQ(b.size(), 15u);
    // Pixels per unit of X, measured on the Rate cube, which moves 60 units. If it moved 30
    // pixels, this would be 0.5, and the Ramp cube would have to move 50 pixels, give or take
    // 0.75.
    const double perUnit = (b[0].x - a[0].x) / 60;
    // Keeps the divisions below away from zero and demands a visible move: more than 12 pixels for
    // Rate's 60 units.
    ASSERT_GT(perUnit, 0.2);
    EXPECT_NEAR((b[1].x - a[1].x) / perUnit, 100, 1.5);
    EXPECT_NEAR((b[4].x - a[4].x) / perUnit, -100, 1.5);
    EXPECT_NEAR((b[10].x - a[10].x) / perUnit, 0, 1.5);
    EXPECT_NEAR((b[14].x - a[14].x) / perUnit, 100, 1.5);
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_NEAR(b[i].y, a[i].y, 0.5) << i;

    expectGoldens("gl.");
}

TEST_F(ParameterRenderTest, TheProcessorMeetsTheGoldenFrames)
{
    // Returning before rendering keeps the processor's frames from being written as goldens.
    if (plexa::test::updatingGoldenImages())
        return; // the goldens come from the GL frames
    // The range steps by 30, giving frames 0 and 30; frame 59 is off that step and needs a run of
    // its own. Both runs share one prefix, so expectGoldens finds all three.
    ASSERT_EQ(render("cpu.%04d.png", "--frames 0-30:30 --cpu"), 0);
    ASSERT_EQ(render("cpu.%04d.png", "--frames 59 --cpu"), 0);
    expectGoldens("cpu.");
}

} // namespace
} // namespace parametersampletest
