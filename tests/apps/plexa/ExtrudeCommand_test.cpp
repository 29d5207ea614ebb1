// plexa extrude: the meshes of extruded text per glyph and facet, the OBJ
// file and the shaded picture, and the exit codes.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace extrudecommandtest {

using plexatest::contents;
using plexatest::runPlexa;

// Used by three of the tests, whose numbers depend on it: three characters give three glyphs, and
// this edge gives each glyph four meshes, hence the 12 groups expected in the OBJ file. The font
// name has its own quotes because the blank in it would otherwise split it into two arguments.
const char* const kBevel = "'DejaVu Sans' A8O --front Round --front-width 3 --front-depth 3 --depth 20";

class ExtrudeCommandTest : public plexatest::ScratchFolderTest {
protected:
    ExtrudeCommandTest() : ScratchFolderTest("plexa-extrude") {}
    std::string out(const std::string& name) const { return _folder + "/" + name; }

    // Runs the command with --json added and returns the parsed report. It uses EXPECT and not
    // ASSERT because an ASSERT macro leaves with a plain return, which does not compile in a
    // function that returns a value. A non-zero exit code is therefore recorded as a failure and
    // the test goes on.
    rt::Json json(const std::string& arguments)
    {
        const plexatest::PlexaRun run = runPlexa("extrude " + arguments + " --json");
        EXPECT_EQ(run.exitCode, 0) << arguments;
        rt::Json result;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(run.output, result, error)) << error << "\n" << run.output;
        return result;
    }
};

TEST_F(ExtrudeCommandTest, ReportsClosedMeshesPerGlyphAndFacet)
{
    const rt::Json report = json(kBevel);
    EXPECT_EQ(report.find("font")->asString(), "DejaVuSans");
    const rt::Json& glyphs = *report.find("glyphs");
    ASSERT_EQ(glyphs.size(), 3u);
    // Starts below zero so that a first glyph at x = 0 passes the strict comparison. After that
    // each glyph must start to the right of the one before it.
    double pen = -1;
    for (std::size_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        const rt::Json& glyph = glyphs.at(g);
        EXPECT_TRUE(glyph.find("extruded")->asBool());
        EXPECT_TRUE(glyph.find("closed")->asBool());
        EXPECT_GT(glyph.find("x")->asNumber(), pen);
        pen = glyph.find("x")->asNumber();
        const rt::Json& meshes = *glyph.find("meshes");
        ASSERT_EQ(meshes.size(), 4u);
        // The order of the meshes is checked too: mesh 0 must be facet 4, the back face, and mesh
        // 3 must be facet 0.
        const int facets[] = {4, 2, 1, 0};
        for (std::size_t m = 0; m < 4; ++m) {
            const rt::Json& mesh = meshes.at(m);
            EXPECT_EQ(mesh.find("facet")->asNumber(), facets[m]);
            EXPECT_GT(mesh.find("triangles")->asNumber(), 0);
            const rt::Json& box = *mesh.find("bounds");
            // The glyph sits right of its pen; the back face lies at the
            // extrusion's depth, the bevel 3 points in front of the wall.
            EXPECT_GE(box.find("minX")->asNumber(), pen);
            // Both ends of the box are the same, so the back face must be flat as well as in the
            // right place. Depth runs towards negative z: --depth 20 puts it at -20.
            if (facets[m] == 4) {
                EXPECT_NEAR(box.find("minZ")->asNumber(), -20, 1e-4);
                EXPECT_NEAR(box.find("maxZ")->asNumber(), -20, 1e-4);
            }
            if (facets[m] == 0) {
                EXPECT_NEAR(box.find("maxZ")->asNumber(), 3, 1e-4);
            }
        }
    }
    // At half the size every measure halves.
    const rt::Json half = json(std::string(kBevel) + " --size 36");
    // The last glyph is compared because its x also holds the advances of the two before it, so
    // the pen positions must shrink along with the outlines. Mesh 0 is the back face, whose minZ
    // goes from -20 to -10 although --depth 20 is still given: the depth scales with the text
    // size.
    const rt::Json& a = *glyphs.at(2).find("meshes")->at(0).find("bounds");
    const rt::Json& b = *half.find("glyphs")->at(2).find("meshes")->at(0).find("bounds");
    for (const char* key : {"minX", "maxX", "minY", "maxY", "minZ"})
        EXPECT_NEAR(b.find(key)->asNumber(), a.find(key)->asNumber() / 2, 1e-4) << key;
}

TEST_F(ExtrudeCommandTest, ASpaceHasNoContoursAndIsNoFailure)
{
    const rt::Json report = json("'DejaVu Sans' 'I I' --front Square");
    const rt::Json& glyphs = *report.find("glyphs");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_FALSE(glyphs.at(1).find("contours")->asBool());
    EXPECT_EQ(glyphs.at(1).find("meshes")->size(), 0u);
    EXPECT_EQ(glyphs.at(2).find("meshes")->size(), 3u); // Square on both sides
}

TEST_F(ExtrudeCommandTest, WritesAnObjGroupPerGlyphAndFacet)
{
    const std::string obj = out("text.obj");
    ASSERT_EQ(runPlexa(std::string("extrude ") + kBevel + " --obj '" + obj + "'").exitCode, 0);
    std::istringstream in(contents(obj));
    std::string line;
    int groups = 0, vertices = 0, normals = 0, faces = 0, maxIndex = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        // The whole first word is compared, which keeps "v" lines apart from "vn" lines.
        fields >> kind;
        if (kind == "g")
            ++groups;
        else if (kind == "v")
            ++vertices;
        else if (kind == "vn")
            ++normals;
        else if (kind == "f") {
            ++faces;
            std::string corner;
            // std::stoi stops at the first character that is not a digit, so a corner such as
            // "12//12" counts as 12, its vertex index. OBJ indices start at 1 and run on through
            // the whole file instead of starting again in each group, so the largest one can equal
            // the number of vertices.
            while (fields >> corner)
                maxIndex = std::max(maxIndex, std::stoi(corner));
        }
    }
    // 3 glyphs with 4 facets each.
    EXPECT_EQ(groups, 12);
    EXPECT_EQ(vertices, normals);
    EXPECT_GT(faces, 0);
    EXPECT_EQ(maxIndex, vertices); // the last group's last point is used
    // A second run with the same arguments reports the triangle counts. Their sum over all 12
    // meshes must match the "f" lines, so a mesh missing from the file or written twice shows up
    // here.
    const rt::Json report = json(kBevel);
    int triangles = 0;
    for (std::size_t g = 0; g < 3; ++g)
        for (std::size_t m = 0; m < 4; ++m)
            triangles += static_cast<int>(report.find("glyphs")->at(g).find("meshes")->at(m).find("triangles")->asNumber());
    EXPECT_EQ(faces, triangles);
}

TEST_F(ExtrudeCommandTest, DrawsEachFacetInItsColour)
{
    const std::string png = out("text.png");
    ASSERT_EQ(runPlexa(std::string("extrude ") + kBevel + " --png '" + png + "'").exitCode, 0);
    const std::string bytes = contents(png);
    const std::shared_ptr<KWBitmap> bitmap =
        KWImageIO::decodePNG(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(bitmap);
    // Three letters side by side make a picture wider than it is high.
    EXPECT_GT(bitmap->getWidth(), bitmap->getHeight());
    // Count pixels by their dominant hue: front faces and bevels are warm,
    // side walls blue, the background dark grey.
    int warm = 0, blue = 0, grey = 0;
    for (int y = 0; y < bitmap->getHeight(); ++y)
        for (int x = 0; x < bitmap->getWidth(); ++x) {
            // Four bytes a pixel, with red first and blue third; the warm and blue counts below
            // depend on that order.
            const unsigned char* p = bitmap->getRowAddress(y) + 4 * x;
            // Grey means three equal channels. A pixel with equal red and blue but another green
            // is counted nowhere, so the three counts may add up to less than the total.
            if (p[0] == p[1] && p[1] == p[2])
                ++grey;
            else if (p[0] > p[2])
                ++warm;
            else if (p[2] > p[0])
                ++blue;
        }
    const int total = bitmap->getWidth() * bitmap->getHeight();
    // Lower limits only, as shares of the picture, so small changes in shading or edge smoothing
    // do not fail the test, while a missing facet colour does.
    EXPECT_GT(warm, total / 10);
    EXPECT_GT(blue, total / 20);
    EXPECT_GT(grey, total / 5);
}

TEST_F(ExtrudeCommandTest, ExitCodes)
{
    const std::string png = out("exists.png");
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // first command runs.
    std::ofstream(png) << "x";
    struct Case {
        std::string arguments;
        int code;
    };
    // Code 2 answers arguments that cannot be used, such as a missing text, a negative depth or an
    // unknown option. Code 4 answers an output file that already exists, and the same command with
    // --overwrite gives 0.
    const Case cases[] = {
        {"'DejaVu Sans'", 2},
        {"'DejaVu Sans' A --front Square_Ring", 2},
        {"'DejaVu Sans' A --depth -1", 2},
        {"'DejaVu Sans' A --corner sharp", 2},
        {"'DejaVu Sans' A --bogus", 2},
        {"'DejaVu Sans' A --png '" + png + "'", 4},
        {"'DejaVu Sans' A --png '" + png + "' --overwrite", 0},
        {"'DejaVu Sans' A --help", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runPlexa("extrude " + c.arguments).exitCode, c.code) << c.arguments;
}

} // namespace extrudecommandtest
