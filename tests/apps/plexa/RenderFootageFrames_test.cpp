// plexa render of projects made from movies whose frames carry their index:
// every rendered frame shows the media frame its scene time asks for.

#include "PlexaTestRun.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <support/MediaFixtures.h>
#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <regex>
#include <vector>

namespace renderfootageframestest {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class RenderFootageFramesTest : public plexatest::ScratchFolderTest {
protected:
    RenderFootageFramesTest() : ScratchFolderTest("plexa-footage-frames") {}
    std::string at(const std::string& name) const { return _folder + "/" + name; }
    /// The frame index read from the block row of a rendered frame; -1 when
    /// the file is not there.
    static int indexOf(const std::string& png)
    {
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(png)));
        if (!got)
            return -1;
        const int bytesPerSample = static_cast<int>(got->getBytesPerRow() / (4u * static_cast<std::size_t>(got->getWidth())));
        return mediafixtures::frameNumber(got->getRowAddress(0), got->getBytesPerRow(), bytesPerSample);
    }
    /// A still carrying index n as the fixture movies' frames do.
    void writeStill(const std::string& name, int n) const
    {
        KWBitmap frame(256, 64, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x)
                mediafixtures::framePixel(n, x, y, false, frame.getRowAddress(y) + 4 * x);
        KWImageIO::writePNG(frame, KWURL(KWString(at(name))));
    }
    /// The frames of the fixture movies as PNG stills seq_0001.png on.
    void writeSequence(int frames) const
    {
        for (int n = 0; n < frames; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "seq_%04d.png", n + 1);
            writeStill(name, n);
        }
    }
    /// Renders frames first..last of the project and reads back their
    /// indices.
    std::vector<int> render(const std::string& project, int first, int last, const std::string& options)
    {
        const std::string pattern = at("frame.%04d.png");
        const std::string frames = " --frames " + std::to_string(first) + "-" + std::to_string(last);
        const plexatest::PlexaRun run =
            plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(pattern) + frames + " --overwrite " +
                                options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<int> indices;
        for (int n = first; n <= last; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "frame.%04d.png", n);
            indices.push_back(indexOf(at(name)));
        }
        return indices;
    }
};

} // namespace renderfootageframestest

using renderfootageframestest::quoted;
using renderfootageframestest::RenderFootageFramesTest;

TEST_F(RenderFootageFramesTest, AMovieProjectShowsEachMediaFrameAtItsOwnRate)
{
    mediafixtures::MovieSpec movie;
    movie.codec = "ffv1";
    movie.frames = 30;
    mediafixtures::writeMovie(at("index.mov"), movie);
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("index.mov")) + " -o " + quoted(at("p.plxn")))
                  .exitCode,
              0);
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(render(at("p.plxn"), 0, 11, "--cpu"), expected) << "processor";
    EXPECT_EQ(render(at("p.plxn"), 0, 11, ""), expected) << "GL";
}

TEST_F(RenderFootageFramesTest, A24FrameMovieInA30FrameProjectShowsFourMediaFramesInFive)
{
    mediafixtures::MovieSpec movie;
    movie.codec = "ffv1";
    movie.frames = 24;
    mediafixtures::writeMovie(at("index.mov"), movie);
    // A still of the movie's size gives the project its format at 30
    // frames a second; the movie, imported after it, covers it (the
    // still's blocks all show, index 65535, where the movie does not).
    writeStill("under.png", 0xFFFF);
    ASSERT_EQ(plexatest::runPlexa("import --as-project --rate 30 " + quoted(at("under.png")) + " " +
                                  quoted(at("index.mov")) + " -o " + quoted(at("p.plxn")))
                  .exitCode,
              0);
    // Scene frame n shows media frame floor(n × 24 / 30) for the media's
    // second; after it the element has ended and the still shows.
    const std::vector<int> expected = {0,  0,  1,  2,  3,  4,  4,  5,  6,  7,  8,  8,  9,  10, 11,    12,
                                       12, 13, 14, 15, 16, 16, 17, 18, 19, 20, 20, 21, 22, 23, 65535, 65535};
    EXPECT_EQ(render(at("p.plxn"), 0, 31, "--cpu"), expected) << "processor";
    EXPECT_EQ(render(at("p.plxn"), 0, 31, ""), expected) << "GL";
}

TEST_F(RenderFootageFramesTest, AnImageSequenceShowsOneStillAFrameAtTheProjectsRate)
{
    writeSequence(8);
    ASSERT_EQ(plexatest::runPlexa("import --sequence --as-project --rate 25 " + quoted(at("seq_0001.png")) + " -o " +
                                  quoted(at("s.plxn")))
                  .exitCode,
              0);
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(render(at("s.plxn"), 0, 7, "--cpu"), expected) << "processor";
    EXPECT_EQ(render(at("s.plxn"), 0, 7, ""), expected) << "GL";
}

TEST_F(RenderFootageFramesTest, AStillAtAFixedSizeOtherThanItsOwnRendersAtThatSize)
{
    // A 64 x 32 still, red on the left half and blue on the right, in a
    // project of its size; its fixed width set to 32 (the height follows at
    // 16), it shows as a 32 x 16 picture in the middle of the frame.
    KWBitmap still(64, 32, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = still.getRowAddress(y) + 4 * x;
            p[0] = x < 32 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 32 ? 0 : 255;
            p[3] = 255;
        }
    KWImageIO::writePNG(still, KWURL(KWString(at("halves.png"))));
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("halves.png")) + " -o " + quoted(at("h.plxn")))
                  .exitCode,
              0);
    const plexatest::PlexaRun set =
        plexatest::runPlexa("inspect " + quoted(at("h.plxn")) + " --object 10003 --tab object --set " +
                            quoted("Object/Fixed Width=32") + " -o " + quoted(at("h32.plxn")) + " --overwrite");
    ASSERT_EQ(set.exitCode, 0) << set.output;
    ASSERT_NE(set.output.find("Object/Fixed Height"), std::string::npos) << set.output;
    struct Probe {
        int x, y;
        int alpha, red, blue;
        const char* what;
    };
    const Probe probes[] = {
        {17, 9, 255, 255, 0, "the picture's top-left corner, red"},
        {30, 15, 255, 255, 0, "the red half ends at the middle"},
        {33, 15, 255, 0, 255, "the blue half"},
        {46, 22, 255, 0, 255, "the picture's bottom-right corner, blue"},
        {14, 15, 0, 0, 0, "left of the picture"},
        {49, 15, 0, 0, 0, "right of the picture"},
        {30, 6, 0, 0, 0, "above the picture"},
        {30, 25, 0, 0, 0, "below the picture"},
    };
    for (const char* options : {"--cpu", "--gl"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(at("h32.plxn")) + " -o " +
                                                            quoted(at("h32.png")) + " --frames 0 --overwrite " + options);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(at("h32.png"))));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 64);
        ASSERT_EQ(got->getHeight(), 32);
        ASSERT_EQ(got->getBytesPerRow(), 64u * 4u);
        for (const Probe& probe : probes) {
            const unsigned char* pixel = got->getRowAddress(probe.y) + 4 * probe.x;
            EXPECT_NEAR(pixel[3], probe.alpha, 2) << probe.what;
            if (probe.alpha == 0)
                continue;
            EXPECT_NEAR(pixel[0], probe.red, 2) << probe.what;
            EXPECT_NEAR(pixel[2], probe.blue, 2) << probe.what;
        }
    }
}

TEST_F(RenderFootageFramesTest, PixelsInterpretedOtherThanTheMediaStatesTakeTheInterpretedShape)
{
    // A 64 x 32 movie, red on the left half and blue on the right, whose
    // stream states its pixel aspect ratio, made a project of its own with
    // square pixels. The item's interpretation alone decides the shape of
    // its pixels, whatever the stream states: the picture is 64 x the
    // interpreted ratio columns wide, centred: 0.9 gives 57.6, 0.6 gives
    // 38.4; a ratio above 1 widens it past both sides.
    struct Row {
        const char* name;
        AVRational stated;
        const char* interpreted; // nullptr: as the import set it
        double width;
    };
    const Row rows[] = {
        {"0.9 as stated", {9, 10}, nullptr, 64.0 * 0.9},
        {"0.9 taken as 0.6", {9, 10}, "0.6", 64.0 * 0.6},
        {"1.5 as stated, widened", {3, 2}, nullptr, 64.0},
        {"1.5 taken as square", {3, 2}, "1", 64.0},
        {"1.5 taken as 0.9", {3, 2}, "0.9", 64.0 * 0.9},
        {"square taken as 0.9", {1, 1}, "0.9", 64.0 * 0.9},
        {"square taken as 1.5, widened", {1, 1}, "1.5", 64.0},
        {"none stated, taken as 0.9", {0, 1}, "0.9", 64.0 * 0.9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mediafixtures::MovieSpec movie;
        movie.codec = "ffv1";
        movie.width = 64;
        movie.height = 32;
        movie.frames = 2;
        movie.pixelAspect = row.stated;
        movie.pixel = [](int, int x, int, std::uint8_t out[4]) {
            out[0] = x < 32 ? 255 : 0;
            out[1] = 0;
            out[2] = x < 32 ? 0 : 255;
            out[3] = 255;
        };
        mediafixtures::writeMovie(at("halves.mov"), movie);
        ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("halves.mov")) + " -o " + quoted(at("a.plxn")) +
                                      " --overwrite")
                      .exitCode,
                  0);
        std::stringstream text;
        text << std::ifstream(at("a.plxn")).rdbuf();
        std::string project = text.str();
        const std::regex channel("(name=\"Pixel Aspect Ratio\" id=\"104\"[^>]*value=\")[^\"]*");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(project, found, channel)) << "the footage's pixel aspect ratio is saved";
        if (row.interpreted)
            project.replace(static_cast<std::size_t>(found.position(0)), static_cast<std::size_t>(found.length(0)),
                            found.str(1) + row.interpreted);
        project = std::regex_replace(project, std::regex("<pixelAspectRatio>[^<]*</pixelAspectRatio>"),
                                     "<pixelAspectRatio>1</pixelAspectRatio>");
        std::ofstream(at("b.plxn"), std::ios::binary) << project;
        for (const char* options : {"--cpu", "--gl"}) {
            SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
            const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(at("b.plxn")) + " -o " +
                                                                quoted(at("b.png")) + " --frames 0 --overwrite " + options);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(at("b.png"))));
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), 64);
            ASSERT_EQ(got->getHeight(), 32);
            ASSERT_EQ(got->getBytesPerRow(), 64u * 4u);
            // The drawn columns of the middle row, and their colours.
            const unsigned char* line = got->getRowAddress(16);
            int first = -1, last = -1;
            for (int x = 0; x < 64; ++x)
                if (line[4 * x + 3] > 128) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            ASSERT_GE(first, 0);
            EXPECT_NEAR(last - first + 1, row.width, 1.0);
            EXPECT_NEAR(first + last + 1, 64, 1) << "centred";
            const unsigned char* left = line + 4 * (first + 1);
            const unsigned char* right = line + 4 * (last - 1);
            EXPECT_GT(left[0], 200);
            EXPECT_LT(left[2], 60);
            EXPECT_LT(right[0], 60);
            EXPECT_GT(right[2], 200);
        }
    }
}

TEST_F(RenderFootageFramesTest, AMovieWhosePixelsHaveItsProjectsShapeFillsTheFrameAndASquareProjectScalesItByItsRatio)
{
    // A 64 x 32 movie, red left of x = 16, green from 16 to 48, blue from 48,
    // whose stream states its pixel aspect ratio, imported as a project of
    // its own (so the project takes that ratio too), and the same project
    // with square pixels. Pixels of the project's own shape fill the frame;
    // in the square project the picture's width is multiplied by the ratio,
    // centred: the green band is 32 x ratio columns wide and a picture
    // widened past 64 columns covers the whole row. A still of the same
    // bands, which states no ratio, made a project with that ratio
    // (--pixel-aspect) and its footage interpreted with it, is drawn as the
    // movie is.
    struct Row {
        const char* name;
        AVRational stated;
        bool squareProject;
        double scale;
        bool still = false;
    };
    const Row rows[] = {
        {"square in its own project", {1, 1}, false, 1.0},
        {"0.9 in its own project", {9, 10}, false, 1.0},
        {"1.5 in its own project", {3, 2}, false, 1.0},
        {"square in a square project", {1, 1}, true, 1.0},
        {"0.9 in a square project, narrowed", {9, 10}, true, 0.9},
        {"1.5 in a square project, widened", {3, 2}, true, 1.5},
        {"a 0.9 still in its own project", {9, 10}, false, 1.0, true},
        {"a 1.5 still in its own project", {3, 2}, false, 1.0, true},
        {"a 0.9 still in a square project, narrowed", {9, 10}, true, 0.9, true},
        {"a 1.5 still in a square project, widened", {3, 2}, true, 1.5, true},
    };
    KWBitmap still(64, 32, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = still.getRowAddress(y) + 4 * x;
            p[0] = x < 16 ? 255 : 0;
            p[1] = x >= 16 && x < 48 ? 255 : 0;
            p[2] = x >= 48 ? 255 : 0;
            p[3] = 255;
        }
    KWImageIO::writePNG(still, KWURL(KWString(at("bands.png"))));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mediafixtures::MovieSpec movie;
        movie.codec = "ffv1";
        movie.width = 64;
        movie.height = 32;
        movie.frames = 2;
        movie.pixelAspect = row.stated;
        movie.pixel = [](int, int x, int, std::uint8_t out[4]) {
            out[0] = x < 16 ? 255 : 0;
            out[1] = x >= 16 && x < 48 ? 255 : 0;
            out[2] = x >= 48 ? 255 : 0;
            out[3] = 255;
        };
        const double stated = static_cast<double>(row.stated.num) / row.stated.den;
        std::string media = at("bands.png"), aspectOption;
        if (row.still) {
            std::ostringstream aspect;
            aspect << stated;
            aspectOption = "--pixel-aspect " + aspect.str() + " ";
        } else {
            media = at("bands.mov");
            mediafixtures::writeMovie(media, movie);
        }
        ASSERT_EQ(plexatest::runPlexa("import --as-project " + aspectOption + quoted(media) + " -o " + quoted(at("a.plxn")) +
                                      " --overwrite")
                      .exitCode,
                  0);
        std::stringstream text;
        text << std::ifstream(at("a.plxn")).rdbuf();
        std::string project = text.str();
        std::smatch found;
        ASSERT_TRUE(std::regex_search(project, found, std::regex("<pixelAspectRatio>([^<]*)</pixelAspectRatio>")));
        EXPECT_NEAR(std::stod(found.str(1)), stated, 1e-6) << "the project takes the movie's ratio";
        if (row.still) {
            ASSERT_TRUE(std::regex_search(
                project, found, std::regex("name=\"Pixel Aspect Ratio\" id=\"104\"[^>]*value=\"([^\"]*)\"")));
            EXPECT_NEAR(std::stod(found.str(1)), stated, 1e-6) << "the still's footage takes the project's ratio";
        }
        if (row.squareProject)
            project = std::regex_replace(project, std::regex("<pixelAspectRatio>[^<]*</pixelAspectRatio>"),
                                         "<pixelAspectRatio>1</pixelAspectRatio>");
        std::ofstream(at("b.plxn"), std::ios::binary) << project;
        for (const char* options : {"--cpu", "--gl"}) {
            SCOPED_TRACE(options);
            const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(at("b.plxn")) + " -o " +
                                                                quoted(at("b.png")) + " --frames 0 --overwrite " + options);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(at("b.png"))));
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), 64);
            ASSERT_EQ(got->getHeight(), 32);
            ASSERT_EQ(got->getBytesPerRow(), 64u * 4u);
            // The drawn columns and the green ones of the middle row.
            const unsigned char* line = got->getRowAddress(16);
            int first = -1, last = -1, greenFirst = -1, greenLast = -1;
            for (int x = 0; x < 64; ++x) {
                const unsigned char* p = line + 4 * x;
                if (p[3] > 128) {
                    first = first < 0 ? x : first;
                    last = x;
                }
                if (p[3] > 128 && p[1] > 128) {
                    greenFirst = greenFirst < 0 ? x : greenFirst;
                    greenLast = x;
                }
            }
            ASSERT_GE(first, 0);
            ASSERT_GE(greenFirst, 0);
            EXPECT_NEAR(last - first + 1, std::min(64.0, 64.0 * row.scale), 1.0);
            EXPECT_NEAR(first + last + 1, 64, 1) << "centred";
            // Two filtered edges: up to a column more than the band covers.
            EXPECT_NEAR(greenLast - greenFirst + 1, 32.0 * row.scale, 1.5);
            EXPECT_NEAR(greenFirst + greenLast + 1, 64, 1) << "the green band centred";
            EXPECT_GT(line[4 * first], 200) << "red at the left edge";
            EXPECT_GT(line[4 * last + 2], 200) << "blue at the right edge";
        }
    }
}

TEST_F(RenderFootageFramesTest, MissingMediaRendersThePlaceholderPattern)
{
    // A 256 x 64 still whose file is gone by the time the project renders.
    writeStill("gone.png", 0);
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("gone.png")) + " -o " + quoted(at("m.plxn")))
                  .exitCode,
              0);
    ASSERT_EQ(std::remove(at("gone.png").c_str()), 0);
    // The pattern's colours are linear Rec. 709 bytes; the PNG holds sRGB.
    auto srgb = [](int linear) {
        const double v = linear / 255.0;
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        return static_cast<int>(std::lround(e * 255.0));
    };
    struct Probe {
        int x, y, red, green, blue;
        const char* what;
    };
    const Probe probes[] = {
        {0, 0, 204, 0, 0, "border corner"},
        {3, 2, 204, 0, 0, "border, 4 columns and 3 rows deep"},
        {4, 3, 155, 108, 115, "the top-left cell is dark"},
        {30, 10, 204, 210, 222, "its right neighbour is light"},
        {251, 60, 155, 108, 115, "cell (10, 2)"},
        {252, 60, 204, 0, 0, "right border"},
        {100, 61, 204, 0, 0, "bottom border"},
    };
    for (const char* options : {"--cpu", "--gl"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(at("m.plxn")) + " -o " +
                                                            quoted(at("m.png")) + " --frames 0 --overwrite " + options);
        // The frame is written with the pattern, and the missing file is
        // listed: done, with problems (status 1).
        ASSERT_EQ(run.exitCode, 1) << run.output;
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(at("m.png"))));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 256);
        ASSERT_EQ(got->getHeight(), 64);
        ASSERT_EQ(got->getBytesPerRow(), 256u * 4u);
        for (const Probe& probe : probes) {
            const unsigned char* pixel = got->getRowAddress(probe.y) + 4 * probe.x;
            EXPECT_NEAR(pixel[0], srgb(probe.red), 2) << probe.what;
            EXPECT_NEAR(pixel[1], srgb(probe.green), 2) << probe.what;
            EXPECT_NEAR(pixel[2], srgb(probe.blue), 2) << probe.what;
            EXPECT_EQ(pixel[3], 255) << probe.what;
        }
    }
}

TEST_F(RenderFootageFramesTest, ADocumentShowsThePageItsChannelNamesAfterSavingAndReading)
{
    // Three 200 x 100 pages, each with its own background colour; the band
    // runs through each page's centre.
    const int colours[3][3] = {{230, 26, 26}, {26, 204, 51}, {26, 51, 230}};
    std::vector<pdffixture::Page> pages(3);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            pages[i].background[k] = colours[i][k] / 255.0;
    std::ofstream(at("pages.pdf"), std::ios::binary) << pdffixture::document(pages);
    ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(at("pages.pdf")) + " -o " + quoted(at("d.plxn")))
                  .exitCode,
              0);
    std::stringstream text;
    text << std::ifstream(at("d.plxn")).rdbuf();
    const std::string project = text.str();
    ASSERT_NE(project.find("<numberOfPages>3</numberOfPages>"), std::string::npos) << "the page count is saved";
    // The page-number channel names its factory by its place in the file's
    // factory table.
    std::smatch found;
    ASSERT_TRUE(std::regex_search(project, found, std::regex("id=\"301\" flags=\"0\" factoryID=\"([0-9]+)\" value=\"1\"")))
        << "the page-number channel, shown, at page 1";
    const std::string page = found.str(0);
    const std::string factory = found.str(1);
    const std::size_t at1 = static_cast<std::size_t>(found.position(0));
    for (int shown : {1, 3, 2}) {
        SCOPED_TRACE("page " + std::to_string(shown));
        std::string edited = project;
        edited.replace(at1, page.size(), "id=\"301\" flags=\"0\" factoryID=\"" + factory + "\" value=\"" + std::to_string(shown) + "\"");
        std::ofstream(at("e.plxn"), std::ios::binary) << edited;
        for (const char* options : {"--cpu", "--gl"}) {
            SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
            const plexatest::PlexaRun run = plexatest::runPlexa("render " + quoted(at("e.plxn")) + " -o " +
                                                                quoted(at("e.png")) + " --frames 0 --overwrite " +
                                                                options);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(at("e.png"))));
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), 200);
            ASSERT_EQ(got->getHeight(), 100);
            ASSERT_EQ(got->getBytesPerRow(), 200u * 4u);
            // A corner shows the page's background.
            const unsigned char* pixel = got->getRowAddress(3) + 4 * 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(pixel[k], colours[shown - 1][k], 2) << "channel " << k;
        }
    }
}
