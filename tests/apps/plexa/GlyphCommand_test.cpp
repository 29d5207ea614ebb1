// plexa glyph: the loops of installed faces' glyphs, the stream text, the
// filled picture checked against the loops it reports, and the exit codes.

#include "PlexaTestRun.h"

#include <support/GoldenImage.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace glyphcommandtest {

using plexatest::contents;
using plexatest::runPlexa;

// Gives each test paths inside its own scratch folder and a run of the glyph command whose report
// is already parsed, so the tests read loops, boxes and triangles from one Json value and compare
// them with the text output or the picture.
class GlyphCommandTest : public plexatest::ScratchFolderTest {
protected:
    GlyphCommandTest() : ScratchFolderTest("plexa-glyph") {}
    std::string out(const std::string& name) const { return _folder + "/" + name; }

    // Puts --json after whatever the caller passes, so the arguments may carry any other option. A
    // bad exit code or unparsable output is recorded as a non-fatal failure and the Json is
    // returned all the same, so a test should assert what it finds before it indexes into it.
    rt::Json json(const std::string& arguments)
    {
        const plexatest::PlexaRun run = runPlexa("glyph " + arguments + " --json");
        EXPECT_EQ(run.exitCode, 0) << arguments;
        rt::Json result;
        std::string error;
        EXPECT_TRUE(rt::Json::parse(run.output, result, error)) << error << "\n" << run.output;
        return result;
    }
};

TEST_F(GlyphCommandTest, ReportsLoopsOfEachGlyph)
{
    // Depth 1 is an outer contour and depth 2 a hole in one. The loops stand in the order the
    // command reports them, and an empty inner list is a glyph without loops, as for the space in
    // 'i '.
    struct Case {
        const char* arguments;
        std::vector<std::vector<int>> depths; // per glyph, per loop
    };
    // The order of loops belongs to the face: the "A" of DejaVu Sans reports its hole first, {2,
    // 1}, that of NimbusSans its outer contour first, {1, 2}. A parent can therefore have a higher
    // index than its hole.
    const std::vector<Case> cases = {
        {"'DejaVu Sans' 'Ag&8'", {{2, 1}, {2, 1}, {2, 1}, {2, 1, 2}}},
        {"NimbusSans-Regular 'Ag&8'", {{1, 2}, {1, 2}, {1, 2, 2}, {1, 2, 2}}},
        {"NimbusSans-Regular 'Ag&8' --clipper", {{1, 2}, {1, 2}, {1, 2, 2}, {1, 2, 2}}},
        {"'DejaVu Sans' 'i ' --size 12", {{1, 1}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const rt::Json report = json(c.arguments);
        const rt::Json* glyphs = report.find("glyphs");
        ASSERT_TRUE(glyphs && glyphs->isArray());
        // The sizes are asserted, not just expected, because the loops below index the report and
        // the table with the same g and l.
        ASSERT_EQ(glyphs->size(), c.depths.size());
        for (std::size_t g = 0; g < c.depths.size(); ++g) {
            const rt::Json& glyph = glyphs->at(g);
            const rt::Json& loops = *glyph.find("loops");
            ASSERT_EQ(loops.size(), c.depths[g].size()) << g;
            // Summed over the glyph's loops and compared with the glyph's own count at the end;
            // for the space no loop is visited and the count must be 0.
            int edges = 0;
            for (std::size_t l = 0; l < loops.size(); ++l) {
                const rt::Json& loop = loops.at(l);
                EXPECT_EQ(static_cast<int>(loop.find("depth")->asNumber()), c.depths[g][l]) << g << " " << l;
                EXPECT_TRUE(loop.find("closed")->asBool());
                const rt::Json* parent = loop.find("parent");
                // An outer contour has a null parent. The table holds no depth but 1 and 2, so the
                // other branch deals with holes only, and there the parent is an index into the
                // same glyph's loops.
                if (c.depths[g][l] == 1) {
                    EXPECT_TRUE(parent->isNull());
                } else {
                    // A hole's parent is a depth-1 loop that holds its box.
                    const rt::Json& outer = loops.at(static_cast<std::size_t>(parent->asNumber()));
                    EXPECT_EQ(outer.find("depth")->asNumber(), 1);
                    const rt::Json& a = *loop.find("bounds");
                    const rt::Json& b = *outer.find("bounds");
                    // The comparison is strict on the left and on the right, so a hole that shares
                    // an edge with its parent's box fails. Only the horizontal extent is compared.
                    EXPECT_GT(a.find("x")->asNumber(), b.find("x")->asNumber());
                    EXPECT_LT(a.find("x")->asNumber() + a.find("width")->asNumber(),
                              b.find("x")->asNumber() + b.find("width")->asNumber());
                }
                edges += static_cast<int>(loop.find("edges")->asNumber());
            }
            EXPECT_EQ(edges, static_cast<int>(glyph.find("edges")->asNumber()));
        }
    }
}

TEST_F(GlyphCommandTest, TheStreamTextIsTheOutlineRecord)
{
    // In the text form a heading with the code point comes with the stream, so the record is
    // looked for anywhere in the output.
    const plexatest::PlexaRun run = runPlexa("glyph 'DejaVu Sans' o --stream");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("U+006F 'o'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("obj 1 VxOutline"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("VxQuadEdge"), std::string::npos);
    const rt::Json report = json("'DejaVu Sans' o --stream");
    const std::string stream = report.find("glyphs")->at(0).find("stream")->asString();
    // In the JSON form the stream is a field of its own with no heading, so the record must start
    // at offset 0; rfind with position 0 can match nowhere else.
    EXPECT_EQ(stream.rfind("obj 1 VxOutline", 0), 0u) << stream;
}

// The picture, checked against the loops the report gives: the rectangle
// of an "I" holds its area in ink; an "o" is inked on its ring and blank in
// its hole and outside.
TEST_F(GlyphCommandTest, ThePictureFillsTheReportedLoops)
{
    struct Case {
        const char* text;
        const char* font;
    };
    for (const Case& c : {Case{"I", "'DejaVu Sans'"}, Case{"o", "'DejaVu Sans'"}, Case{"o", "NimbusSans-Regular"}}) {
        SCOPED_TRACE(std::string(c.font) + " " + c.text);
        const std::string png = out(std::string(c.text) + ".png");
        // Both faces of the "o" write o.png in the same scratch folder, so without --overwrite the
        // third case would be refused with exit code 4.
        const std::string arguments = std::string(c.font) + " " + c.text + " --png '" + png + "' --overwrite";
        const rt::Json report = json(arguments);
        const std::string bytes = contents(png);
        ASSERT_FALSE(bytes.empty());
        const std::shared_ptr<KWBitmap> bitmap = KWImageIO::decodePNG(bytes.data(), bytes.size());
        ASSERT_TRUE(bitmap);
        const rt::Json& box = *report.find("fontBox");
        // The highest y of the font's box. Glyph coordinates grow upwards and bitmap rows
        // downwards, so rows are measured down from this value.
        const double top = box.find("y")->asNumber() + box.find("height")->asNumber();
        const int h = bitmap->getHeight(), w = bitmap->getWidth();
        // The box's height is rounded up and gets 8 pixels above and 8 below: a height of 27.2
        // gives 28 + 16 = 44 rows.
        EXPECT_EQ(h, static_cast<int>(std::ceil(box.find("height")->asNumber())) + 16);
        // Ink of the pixel whose centre is at glyph point (x, y): the glyph
        // origin lies 8 pixels in from the left, the box's top 8 down.
        auto ink = [&](double x, double y) {
            // With top at 20.5, the point y = 3 lies in row floor(8 + 20.5 - 3) = 25. Flooring
            // picks the pixel that contains the point.
            const int px = static_cast<int>(std::floor(8 + x)), row = static_cast<int>(std::floor(8 + top - y));
            const std::uint8_t* p = bitmap->getRowAddress(row) + 4 * px;
            // The first channel alone is read, 0 counting as full ink and 255 as none.
            return 1.0 - p[0] / 255.0;
        };
        // Partly covered pixels add their share, so the sum is an area in pixels. One pixel is one
        // glyph unit here, which lets it be compared directly with the areas of the reported
        // boxes.
        double total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                total += 1.0 - bitmap->getRowAddress(y)[4 * x] / 255.0;
        const rt::Json& loops = *report.find("glyphs")->at(0).find("loops");
        auto bounds = [&](std::size_t l, const char* key) { return loops.at(l).find("bounds")->find(key)->asNumber(); };
        if (std::string(c.text) == "I") {
            ASSERT_EQ(loops.size(), 1u);
            // The "I" is a plain rectangle, so its box is its exact area and half a percent of
            // tolerance is enough: an area of 200 allows an error of 1.
            const double area = bounds(0, "width") * bounds(0, "height");
            EXPECT_NEAR(total, area, 0.005 * area);
            EXPECT_GT(ink(bounds(0, "x") + 1, bounds(0, "y") + 1), 0.99);
            EXPECT_LT(ink(bounds(0, "x") - 2, bounds(0, "y") + 1), 0.01);
        } else {
            ASSERT_EQ(loops.size(), 2u);
            // Which loop is the hole depends on the face, so it is found by its depth. With
            // exactly two loops asserted, 1 - hole is the index of the other.
            const std::size_t hole = loops.at(0).find("depth")->asNumber() == 2 ? 0 : 1, outer = 1 - hole;
            const double cy = bounds(hole, "y") + bounds(hole, "height") / 2;
            EXPECT_LT(ink(bounds(hole, "x") + bounds(hole, "width") / 2, cy), 0.01);
            // Halfway between the left edges of the outer box and the hole's box, at the hole's
            // mid-height, the point falls inside the ring's left stroke: edges at 2 and 6 give x =
            // 4.
            EXPECT_GT(ink((bounds(outer, "x") + bounds(hole, "x")) / 2, cy), 0.99);
            EXPECT_LT(ink(bounds(outer, "x") - 3, cy), 0.01);
            // The ring's ink lies between the two boxes' areas.
            EXPECT_LT(total, bounds(outer, "width") * bounds(outer, "height") -
                                 0.5 * bounds(hole, "width") * bounds(hole, "height"));
            // Each round shape fills more than half of its box and less than all of it. For boxes
            // of 20 x 20 and 12 x 12 the ink must lie below 400 - 72 = 328 and above 200 - 144 =
            // 56.
            EXPECT_GT(total, 0.5 * bounds(outer, "width") * bounds(outer, "height") -
                                 bounds(hole, "width") * bounds(hole, "height"));
        }
    }
}

// The pictures of "Ag&8" in a face of quadratic outlines and, cleaned up by
// the clipper, in one of cubic outlines, against their golden images
// (tests/data/Vantrix/README.md says how they were made; the checks above
// hold the picture to the loops independently).
TEST_F(GlyphCommandTest, PicturesMatchTheirGoldenImages)
{
    struct Case {
        const char* arguments;
        const char* golden;
    };
    for (const Case& c : {Case{"'DejaVu Sans' 'Ag&8'", "glyph-Ag8-DejaVuSans.png"},
                          Case{"NimbusSans-Regular 'Ag&8' --clipper", "glyph-Ag8-NimbusSans-clipper.png"}}) {
        SCOPED_TRACE(c.arguments);
        // The golden image's name also names the scratch picture. The names differ between the
        // cases, so no --overwrite is needed.
        const std::string png = out(c.golden);
        ASSERT_EQ(runPlexa(std::string("glyph ") + c.arguments + " --png '" + png + "'").exitCode, 0);
        const std::string bytes = contents(png);
        plexa::test::expectGoldenImage(KWImageIO::decodePNG(bytes.data(), bytes.size()),
                                       std::string(PLEXA_TEST_DATA_DIR "/Vantrix/golden/").append(c.golden), png);
    }
}

TEST_F(GlyphCommandTest, TrianglesAreTheTextFrameworksTessellation)
{
    // An "I" of DejaVu Sans is one rectangle: its inside triangles cover
    // the rectangle its loop bounds, no more, no less. An "o" has curves:
    // curve triangles of both sides. Every vertex lies within the glyph's
    // frame, in the same points as the loops.
    const rt::Json report = json("'DejaVu Sans' Io --size 100 --triangles");
    const rt::Json* glyphs = report.find("glyphs");
    // The text "Io" gives two glyphs, and the checks below rely on their order: index 0 is the
    // "I", index 1 the "o".
    ASSERT_TRUE(glyphs && glyphs->size() == 2);
    for (std::size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const rt::Json& glyph = glyphs->at(g);
        const rt::Json& triangles = *glyph.find("triangles");
        ASSERT_GT(triangles.size(), 0u);
        EXPECT_EQ(glyph.find("triangleCount")->asNumber(), static_cast<double>(triangles.size()));
        // The box of every loop.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        const rt::Json& loops = *glyph.find("loops");
        for (std::size_t l = 0; l < loops.size(); ++l) {
            const rt::Json& box = *loops.at(l).find("bounds");
            // The start values are inside out, so the first loop's box replaces all four of them
            // and later loops can only widen the result.
            x0 = std::min(x0, box.find("x")->asNumber());
            y0 = std::min(y0, box.find("y")->asNumber());
            x1 = std::max(x1, box.find("x")->asNumber() + box.find("width")->asNumber());
            y1 = std::max(y1, box.find("y")->asNumber() + box.find("height")->asNumber());
        }
        double insideArea = 0;
        std::map<std::string, int> kinds;
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            const rt::Json& triangle = triangles.at(t);
            const std::string kind = triangle.find("kind")->asString();
            ++kinds[kind];
            const rt::Json& v = *triangle.find("vertices");
            // Asserted before the copy, since x and y have room for exactly three vertices.
            ASSERT_EQ(v.size(), 3u);
            double x[3], y[3];
            for (std::size_t k = 0; k < 3; ++k) {
                x[k] = v.at(k).at(0).asNumber();
                y[k] = v.at(k).at(1).asNumber();
                // The slack of 10 on every side is a tenth of the size of 100 asked for, so a
                // vertex may lie a little outside the loops' boxes but not somewhere else
                // altogether.
                EXPECT_GE(x[k], x0 - 10) << kind;
                EXPECT_LE(x[k], x1 + 10) << kind;
                EXPECT_GE(y[k], y0 - 10) << kind;
                EXPECT_LE(y[k], y1 + 10) << kind;
            }
            // Half the cross product of two sides is the area, and fabs makes the winding
            // irrelevant: (0,0), (10,0), (0,70) gives 350. Curve triangles are left out, as only
            // the inside ones are compared with the rectangle.
            if (kind == "inside")
                insideArea += std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])) / 2;
        }
        if (g == 0) {
            // A gap makes the sum too small and overlapping triangles make it too large, so one
            // comparison within 1% looks for both.
            EXPECT_NEAR(insideArea, (x1 - x0) * (y1 - y0), 0.01 * (x1 - x0) * (y1 - y0));
            // count leaves the map as it is, so a kind that never occurred is not added by asking
            // for it.
            EXPECT_EQ(kinds.count("curveControlSide") + kinds.count("curveChordSide"), 0u);
        } else {
            EXPECT_GT(kinds["curveControlSide"] + kinds["curveChordSide"], 0);
            EXPECT_GT(kinds["inside"], 0);
        }
    }

    // The text form: the count by kind, then a line a triangle.
    const plexatest::PlexaRun text = runPlexa("glyph 'DejaVu Sans' I --triangles");
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_NE(text.output.find("  triangles: "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("(inside "), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("\n    inside ("), std::string::npos) << text.output;
    // A font file is not a face of the catalogue the text framework uses.
    const plexatest::PlexaRun file =
        runPlexa("glyph '" + report.find("file")->asString() + "' I --triangles", true);
    // The path is that of the same face the report was made from, so the exit code 2 comes from
    // naming it as a file and not from the font itself.
    EXPECT_EQ(file.exitCode, 2) << file.output;
    EXPECT_NE(file.output.find("--triangles takes an installed face"), std::string::npos) << file.output;
}

TEST_F(GlyphCommandTest, ExitCodes)
{
    {
        // The inner block closes both streams before plexa runs, so the files are complete on disk
        // when the commands read them or refuse to replace them.
        std::ofstream notAFont(out("notes.txt"));
        notAFont << "not a font\n";
        std::ofstream existing(out("exists.png"));
        existing << "keep";
    }
    struct Case {
        std::string arguments;
        int exitCode;
        // An empty message is found at position 0 of any output, so such a case checks the exit
        // code alone.
        std::string message; // on standard error
    };
    // The codes fall into groups: 2 for arguments that are refused, 3 for a font that is not found
    // or not readable, 1 for a character without a glyph, 4 for a picture that cannot be written.
    // The shell's printf makes the raw bytes: 377 octal is 0xFF, which never occurs in UTF-8, and
    // 360 235 204 236 is F0 9D 84 9E, the encoding of U+1D11E.
    const std::vector<Case> cases = {
        {"--help", 0, ""},
        {"", 2, ""},
        {"'DejaVu Sans'", 2, ""},
        {"'DejaVu Sans' a --size 0", 2, "--size"},
        {"'DejaVu Sans' a --frobnicate", 2, "unknown option '--frobnicate'"},
        {"'DejaVu Sans' \"$(printf '\\377')\"", 2, "not UTF-8"},
        {"NoSuchFontAnywhere a", 3, "no installed font"},
        {"'" + out("notes.txt") + "' a", 3, "plexa: " + out("notes.txt") + ":"},
        {"'DejaVu Sans' \"$(printf 'a\\360\\235\\204\\236')\"", 1, "has no glyph for U+1D11E"},
        {"'DejaVu Sans' a --png '" + out("exists.png") + "'", 4, "--overwrite"},
        {"'DejaVu Sans' a --png '" + out("missing/a.png") + "'", 4, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const plexatest::PlexaRun run = runPlexa("glyph " + c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // Checked after all the cases, so the refused picture has left the existing file's contents
    // untouched.
    EXPECT_EQ(contents(out("exists.png")), "keep");
}

} // namespace glyphcommandtest
