/*
 * Runs the outline subcommand on a fixture with two shapes and compares exit codes and pieces of
 * the printed text or JSON with values worked out by hand. The cases sit in a table whose expected
 * pieces are searched for one by one, so extra output and a different order of fields do not fail
 * them. A second test asks info about the same fixture and checks how it sums up both shapes.
 */
#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <string>

namespace outlinecommand_test {

// tests/data/Contourkit/outline-shapes.plxn: a 100 × 50 rectangle and the
// closed flat Bézier triangle (0, 0), (0, 30), (40, 0) (made by
// QVShapeFileTest.outlineFixture).
std::string fixture() { return "'" + plexatest::dataFile("Contourkit/outline-shapes.plxn") + "'"; }

// Arguments go to the shell as they stand, so callers quote paths themselves, as fixture() does.
plexatest::PlexaRun outline(const std::string& arguments) { return plexatest::runPlexa("outline " + arguments); }

TEST(OutlineCommandTest, rectangleAndTriangleAgainstHandComputedSamples)
{
    struct Case {
        const char* what;
        std::string arguments;
        int exitCode;
        // Pieces that must occur in the output; an empty list leaves the exit code as the sole
        // check.
        std::vector<const char*> expected;
    };
    // The areas are signed: for (0, 0), (0, 30), (40, 0) the shoelace sum is 0 - 40 × 30 = -1200,
    // half of it -600, and the length is 30 + 50 + 40 = 120. A sample's third number counts
    // corners, with the fraction of the side in between: 2 units along the 100 unit top side give
    // 0.02, and the closing sample back at the first corner gives 4.
    const Case cases[] = {
        {"rectangle corners", fixture() + " Rectangle --json", 0,
         {"\"samples\": [[-50, 25, 0], [50, 25, 1], [50, -25, 2], [-50, -25, 3]]",
          "\"bounds\": {\"x\": -50, \"y\": -25, \"width\": 100, \"height\": 50}", "\"length\": 300",
          "\"area\": -5000", "\"closed\": true", "\"convex\": true"}},
        {"triangle", fixture() + " Triangle --json", 0,
         {"\"samples\": [[0, 0, 0], [0, 30, 1], [40, 0, 2]]", "\"controlPolygon\": [[0, 0], [0, 30], [40, 0]]",
          "\"length\": 120", "\"area\": -600", "\"selfIntersecting\": false"}},
        {"rectangle every 2 units", fixture() + " Rectangle --sampling arc --json", 0,
         {"[-50, 25, 0], [-48, 25, 0.02", "[50, 25, 1]", "[-50, 25, 4]]"}},
        {"frames", fixture() + " Triangle --frames 0-4:2 --json", 0, {"\"frame\": 0,", "\"frame\": 2,", "\"frame\": 4,"}},
        {"text", fixture() + " Triangle", 0, {"Frame 0: closed", "control polygon: (0, 0) (0, 30) (40, 0)"}},
        {"no such object", fixture() + " Nobody", 2, {}},
        {"not a shape", fixture() + " Project", 2, {}},
        {"bad sampling", fixture() + " Triangle --sampling wavy", 2, {}},
        {"bad frames", fixture() + " Triangle --frames 4-2", 2, {}},
        {"unreadable", "/nonexistent.plxn Triangle", 3, {}},
    };
    for (const Case& c : cases) {
        const plexatest::PlexaRun run = outline(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
        for (const char* text : c.expected)
            EXPECT_NE(run.output.find(text), std::string::npos) << c.what << ": " << text << "\n" << run.output;
    }
    // The arc sampling of the rectangle: 150 steps and the closing sample.
    const plexatest::PlexaRun arc = outline(fixture() + " Rectangle --sampling arc");
    EXPECT_NE(arc.output.find("151 samples"), std::string::npos) << arc.output;
}

TEST(OutlineCommandTest, infoShowsEachShape)
{
    const plexatest::PlexaRun text = plexatest::runPlexa("info " + fixture());
    EXPECT_NE(text.output.find("shape: rectangle, closed, 0 vertices, fill on, outline 0, feather 0"),
              std::string::npos)
        << text.output;
    // The rectangle above reports 0 vertices although outline samples its four corners; the Bézier
    // triangle counts its three.
    EXPECT_NE(text.output.find("shape: bezier, closed, 3 vertices"), std::string::npos) << text.output;
    const plexatest::PlexaRun json = plexatest::runPlexa("info --json " + fixture());
    EXPECT_NE(json.output.find("\"shape\": {\"kind\": \"bezier\", \"closed\": true, \"vertices\": 3, \"fill\": true, "
                               "\"outlineWidth\": 0, \"feather\": 0}"),
              std::string::npos)
        << json.output;
}

} // namespace outlinecommand_test
