// plexa render --node of one solid of samples/render/solids.plxn: the picture
// is framed by the solid's bounds (±Size) and shows the whole solid at its
// size, on GL and on the processor.

#include "PlexaTestRun.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

/// The rows and columns of the pixels whose alpha is above one half.
struct Cover {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    long count = 0;
};

Cover coverOf(const KWBitmap& bitmap)
{
    Cover c;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const auto* row = static_cast<const unsigned char*>(bitmap.getRowAddress(y));
        for (int x = 0; x < bitmap.getWidth(); ++x) {
            if (row[4 * x + 3] <= 127)
                continue;
            ++c.count;
            c.x0 = std::min(c.x0, x);
            c.y0 = std::min(c.y0, y);
            c.x1 = std::max(c.x1, x);
            c.y1 = std::max(c.y1, y);
        }
    }
    return c;
}

class SolidNodeRenderTest : public plexatest::ScratchFolderTest {
protected:
    SolidNodeRenderTest() : ScratchFolderTest("plexa-solid-node") {}
};

TEST_F(SolidNodeRenderTest, ALoneSolidFillsWhatItsSizeSays)
{
    // The cube is the six-faced polyhedron of edge 2/sqrt(3) scaled by its
    // Size of 100; the ball the unit sphere scaled by 100. Both are framed
    // by ±100 and seen straight on, without their own turn, by the node
    // render's camera of 7 degrees whose film is the 200 units of the
    // bounds: the cube's front face, edge/2 nearer, shows larger by
    // D / (D - edge/2).
    struct Case {
        const char* what;
        const char* id;
        double coveredEdge; // the side of the covered square, or the diameter
        bool round;
    };
    const double pi = 3.14159265358979323846;
    const double distance = 100.0 / std::tan(3.5 * pi / 180.0);
    const double edge = 200.0 / std::sqrt(3.0);
    const double radius = 100.0 * distance / std::sqrt(distance * distance - 100.0 * 100.0);
    const Case cases[] = {{"cube", "10048", edge * distance / (distance - edge / 2), false},
                          {"ball", "10051", std::min(2 * radius, 200.0), true}};
    const std::string project = sourceFile("samples/render/solids.plxn");
    for (const Case& c : cases) {
        for (const char* mode : {" --gl", " --cpu"}) {
            SCOPED_TRACE(std::string(c.what) + mode);
            const std::string out = _folder + "/" + c.what + (std::strstr(mode, "--cpu") ? "-cpu" : "") + ".png";
            ASSERT_EQ(plexatest::runPlexa("render " + quoted(project) + " --node " + c.id + " -o " + quoted(out) +
                                          mode)
                          .exitCode,
                      0);
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
            ASSERT_TRUE(got);
            EXPECT_EQ(got->getWidth(), 200);
            EXPECT_EQ(got->getHeight(), 200);
            const Cover cover = coverOf(*got);
            const double area = c.round ? pi * c.coveredEdge * c.coveredEdge / 4 : c.coveredEdge * c.coveredEdge;
            // The sphere's polygons lie inside the true circle: up to 3 % less.
            EXPECT_NEAR(static_cast<double>(cover.count), area, area * (c.round ? 0.03 : 0.01));
            const double lo = 100 - c.coveredEdge / 2;
            EXPECT_NEAR(cover.x0, lo, 2.0);
            EXPECT_NEAR(cover.y0, lo, 2.0);
            EXPECT_NEAR(cover.x1 + 1, 200 - lo, 2.0);
            EXPECT_NEAR(cover.y1 + 1, 200 - lo, 2.0);
        }
    }
}

} // namespace
