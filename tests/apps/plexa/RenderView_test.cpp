// plexa render --view and --node ID --thumbnail: frames as the canvas shows
// them in a view mode, checked against the plain render of the same frame,
// and an object's list thumbnail, on GL and the processor.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace renderviewtest {

using plexatest::dataFile;
using plexatest::runPlexa;

/// A project of the 96 x 64 gradient still, and its objects' IDs.
class RenderViewTest : public plexatest::ScratchFolderTest {
protected:
    RenderViewTest() : ScratchFolderTest("plexa-render-view") {}
    // Imports the gradient and indexes its objects by class name. Tests that need another picture
    // replace _project afterwards, and _ids then still describes the gradient.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        _project = _folder + "/gradient.plxn";
        ASSERT_EQ(runPlexa("import " + quoted(dataFile("nimbrel/gradient_linear.png")) + " -o " + quoted(_project))
                      .exitCode,
                  0);
        const plexatest::PlexaRun info = runPlexa("info " + quoted(_project));
        std::istringstream lines(info.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, className;
            // An object's line starts with its ID and class name; lines whose first word does not
            // begin with a digit are passed over. emplace keeps the first ID of a class and
            // ignores later ones. The cast is needed because std::isdigit is undefined for
            // negative char values.
            if (words >> id >> className && !id.empty() && std::isdigit(static_cast<unsigned char>(id[0])))
                _ids.emplace(className, id);
        }
        // The thumbnail test looks this class up with at(), which would throw if it were absent.
        ASSERT_TRUE(_ids.count("QVImageElement")) << info.output;
    }
    std::string out(const std::string& name) const { return _folder + "/" + name; }
    /// Renders with the options into NAME and reads it back.
    std::shared_ptr<KWBitmap> render(const std::string& options, const std::string& name, int* code = nullptr)
    {
        // A single frame. --overwrite is needed because the tests loop over both renderers and
        // write the same names each time.
        const plexatest::PlexaRun run =
            runPlexa("render " + quoted(_project) + " --frames 0-0 " + options + " --overwrite -o " + quoted(out(name)), true);
        if (code)
            *code = run.exitCode;
        // With `code` given, the exit code is compared with itself and the judgement is left to
        // the caller; without it, anything but 0 fails the test.
        EXPECT_EQ(run.exitCode, code ? run.exitCode : 0) << run.output;
        // No file gives null, so callers assert the pointer before they touch a pixel.
        return std::filesystem::exists(out(name)) ? KWImageIO::readPNG(KWURL(KWString(out(name)))) : nullptr;
    }
    // Holds for 8-bit pictures of four channels only. The row step comes from getBytesPerRow(), as
    // rows may be longer than 4 * width.
    static const unsigned char* pixel(const KWBitmap& b, int x, int y)
    {
        return static_cast<const unsigned char*>(b.getData()) + y * b.getBytesPerRow() + 4 * x;
    }

    /// Straight sRGB colours at several strengths, for the blocks still.
    static constexpr unsigned char kBlockColours[][4] = {
        {255, 0, 0, 128}, {0, 255, 0, 255}, {40, 120, 200, 64}, {200, 100, 50, 255}, {10, 250, 130, 192}};
    // Side of a block in pixels; the five colours make a still of 40 x 8.
    static constexpr int kBlock = 8;
    /// Makes the project of one 8 x 8 block of each colour, side by side, and
    /// returns its picture's object ID.
    std::string importBlocks()
    {
        const int count = static_cast<int>(std::size(kBlockColours));
        KWBitmap still(kBlock * count, kBlock, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        // x / kBlock picks the colour: columns 0 to 7 take the first, 32 to 39 the fifth.
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < kBlock * count; ++x)
                std::copy_n(kBlockColours[x / kBlock], 4,
                            static_cast<unsigned char*>(still.getData()) + y * still.getBytesPerRow() + 4 * x);
        const std::string path = _folder + "/blocks.png";
        KWImageIO::writePNG(still, KWURL(KWString(path)));
        // From here on render() draws the blocks instead of the gradient. The ID has to come from
        // the return value, as _ids is not filled again.
        _project = _folder + "/blocks.plxn";
        // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
        // that return void.
        EXPECT_EQ(runPlexa("import " + quoted(path) + " -o " + quoted(_project)).exitCode, 0);
        std::istringstream lines(runPlexa("info " + quoted(_project)).output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, className;
            if (words >> id >> className && className == "QVImageElement")
                return id;
        }
        // Marks the test as failed but does not stop it, so a caller that needs the ID checks for
        // the empty string.
        ADD_FAILURE() << "no picture in the blocks project";
        return {};
    }

    std::string _project;
    // From class name to the first ID listed for it, as SetUp found them.
    std::map<std::string, std::string> _ids;
};

TEST_F(RenderViewTest, TheViewModesShowTheFramesChannels)
{
    for (const char* renderer : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::string("renderer") + renderer);
        // The reference for the other three: it keeps the frame's alpha, from which the expected
        // view colours are worked out.
        const std::shared_ptr<KWBitmap> plain = render(renderer, "plain.png");
        const std::shared_ptr<KWBitmap> normal = render(std::string("--view normal") + renderer, "normal.png");
        const std::shared_ptr<KWBitmap> red = render(std::string("--view red") + renderer, "red.png");
        const std::shared_ptr<KWBitmap> alpha = render(std::string("--view alpha") + renderer, "alpha.png");
        ASSERT_TRUE(plain && normal && red && alpha);
        ASSERT_EQ(normal->getWidth(), plain->getWidth()) << "1:1 with the frame";
        ASSERT_EQ(normal->getHeight(), plain->getHeight());
        // Only the largest differences are kept, so a wrong view fails with one number and not
        // once for each pixel.
        int worstNormal = 0, worstRed = 0, worstAlpha = 0;
        for (int y = 0; y < plain->getHeight(); ++y)
            for (int x = 0; x < plain->getWidth(); ++x) {
                const unsigned char* p = pixel(*plain, x, y);
                const unsigned char* n = pixel(*normal, x, y);
                const unsigned char* r = pixel(*red, x, y);
                const unsigned char* a = pixel(*alpha, x, y);
                // The still is opaque; around it the frame is transparent,
                // which the canvas shows over its black.
                const bool opaque = p[3] == 255;
                // With alpha either 0 or 255 there are no half-covered edges, and the expected
                // values below need no blending.
                ASSERT_TRUE(opaque || p[3] == 0) << x << ", " << y;
                for (int k = 0; k < 3; ++k) {
                    worstNormal = std::max(worstNormal, std::abs(int(n[k]) - (opaque ? int(p[k]) : 0)));
                    // The red channel as grey; alpha as grey.
                    worstRed = std::max(worstRed, std::abs(int(r[k]) - (opaque ? int(p[0]) : 0)));
                    // The alpha view is compared with the alpha byte as it stands. That works
                    // because 0 and 255 stay the same in any encoding; values between them do not,
                    // as the half-transparent still shows.
                    worstAlpha = std::max(worstAlpha, std::abs(int(a[k]) - int(p[3])));
                }
                // The normal view must be opaque all over, also where the plain frame is
                // transparent.
                worstNormal = std::max(worstNormal, std::abs(int(n[3]) - 255));
            }
        EXPECT_LE(worstNormal, 2) << "the normal view is the frame";
        EXPECT_LE(worstRed, 2);
        EXPECT_LE(worstAlpha, 2);
    }
}

TEST_F(RenderViewTest, AnUnknownModeIsAUsageError)
{
    // Calls runPlexa directly, since render() would add --frames and --overwrite and try to read a
    // picture back.
    const plexatest::PlexaRun run =
        runPlexa("render " + quoted(_project) + " --view sepia -o " + quoted(out("f.png")), true);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--view wants one of normal, checker"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out("f.png")));
    // A valid size but no object: --thumbnail alone must be refused too, with the same exit code
    // as the unknown mode.
    const plexatest::PlexaRun alone =
        runPlexa("render " + quoted(_project) + " --thumbnail 56 -o " + quoted(out("f.png")), true);
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.output.find("--thumbnail needs --node ID"), std::string::npos) << alone.output;
}

TEST_F(RenderViewTest, AnObjectsThumbnailIsFramedByItsBounds)
{
    const std::string id = _ids.at("QVImageElement");
    for (const char* renderer : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::string("renderer") + renderer);
        // The object alone at its full 96 x 64, as the reference for the thumbnail's colours.
        const std::shared_ptr<KWBitmap> whole = render("--node " + id + renderer, "node.png");
        const std::shared_ptr<KWBitmap> thumb = render("--node " + id + " --thumbnail 56" + renderer, "thumb.png");
        ASSERT_TRUE(whole && thumb);
        ASSERT_EQ(whole->getWidth(), 96);
        ASSERT_EQ(whole->getHeight(), 64);
        // 96 x 64 at 56 on the longer side: 56 x 37 at 56/96.
        EXPECT_EQ(thumb->getWidth(), 56);
        // 64 * 56 / 96 is 37.33, so the shorter side comes out as 37.
        EXPECT_EQ(thumb->getHeight(), 37);
        // The centre of the thumbnail shows the centre of the object.
        const unsigned char* t = pixel(*thumb, 28, 18);
        // Pixel centres are mapped back by 96/56: 28.5 gives 48.9 and 18.5 gives 31.7, so
        // thumbnail pixel (28, 18) falls in object pixel (48, 31).
        const unsigned char* w = pixel(*whole, 48, 31);
        // A wider tolerance than elsewhere, because a reduced pixel mixes neighbours that differ
        // along the gradient. Alpha is compared as well.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(t[k], w[k], 8) << "channel " << k;
    }
}

// The sRGB transfer curve from linear light to the encoded value, both from 0 to 1; decode() below
// is its inverse. 128/255 taken as linear encodes to 0.7366, which is 188 of 255.
double encode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }
double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

/// The largest channel difference between two pictures of one size.
int worstDifference(const KWBitmap& a, const KWBitmap& b)
{
    int worst = 0;
    // Goes row by row with each picture's own row step, so padding is not compared and the two may
    // be padded differently. The size is taken from `a`; `b` must be at least as large.
    for (int y = 0; y < a.getHeight(); ++y) {
        const auto* p = static_cast<const unsigned char*>(a.getData()) + y * a.getBytesPerRow();
        const auto* q = static_cast<const unsigned char*>(b.getData()) + y * b.getBytesPerRow();
        for (int i = 0; i < 4 * a.getWidth(); ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

TEST_F(RenderViewTest, TheCheckerAndAlphaViewsOfAHalfTransparentStill)
{
    const std::string still = _folder + "/half_red.png";
    std::filesystem::copy_file(dataFile("Talvex/RenderEngine/half_red.png"), still);
    // render() now draws the half-transparent still; the gradient project stays unused in this
    // test.
    _project = _folder + "/half.plxn";
    ASSERT_EQ(runPlexa("import " + quoted(still) + " -o " + quoted(_project)).exitCode, 0);
    const std::shared_ptr<KWBitmap> checkerGolden =
        KWImageIO::readPNG(KWURL(KWString(dataFile("Talvex/RenderEngine/view_checker_half_red.png"))));
    const std::shared_ptr<KWBitmap> alphaGolden =
        KWImageIO::readPNG(KWURL(KWString(dataFile("Talvex/RenderEngine/view_alpha_half_red.png"))));
    ASSERT_TRUE(checkerGolden && alphaGolden);
    const double a = 128.0 / 255.0;
    // The darker squares are 0.75 in the encoding, 191 of 255. Blending happens in linear light,
    // so the value is decoded first, to about 0.5225.
    const double grey = decode(0.75);
    for (const char* renderer : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::string("renderer") + renderer);
        const std::shared_ptr<KWBitmap> checker = render(std::string("--view checker") + renderer, "checker.png");
        const std::shared_ptr<KWBitmap> alpha = render(std::string("--view alpha") + renderer, "alpha.png");
        ASSERT_TRUE(checker && alpha);
        // The loops below run over 720 x 480 with fixed numbers, so the size has to be settled
        // before them.
        ASSERT_EQ(checker->getWidth(), 720);
        ASSERT_EQ(checker->getHeight(), 480);
        int worstChecker = 0, worstAlpha = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 720; ++x) {
                // The still covers 64 x 32 pixels in the middle of the frame: (720 - 64) / 2 = 328
                // and (480 - 32) / 2 = 224.
                const bool inside = x >= 328 && x < 392 && y >= 224 && y < 256;
                // Squares of 8 pixels counted from the bottom left, hence 479 - y. The bottom left
                // square is grey; the top left one has row number 59, odd, and is white.
                const double c = (x / 8 + (479 - y) / 8) % 2 == 0 ? grey : 1.0;
                // Red at alpha `a` laid over the square in linear light. Over white, red stays 1
                // and the other two become 127/255, which encodes to 187, so the pixel is (255,
                // 187, 187).
                const double expected[3] = {inside ? a + (1 - a) * c : c, inside ? (1 - a) * c : c,
                                            inside ? (1 - a) * c : c};
                const unsigned char* p = pixel(*checker, x, y);
                const unsigned char* q = pixel(*alpha, x, y);
                for (int k = 0; k < 3; ++k) {
                    worstChecker = std::max(worstChecker, std::abs(int(p[k]) - int(std::lround(255 * encode(expected[k])))));
                    // The view treats alpha as linear light and encodes it, so alpha 128 shows as
                    // grey 188 and not as 128.
                    worstAlpha = std::max(worstAlpha, std::abs(int(q[k]) - (inside ? int(std::lround(255 * encode(a))) : 0)));
                }
                worstChecker = std::max(worstChecker, std::abs(int(p[3]) - 255));
            }
        EXPECT_LE(worstChecker, 2);
        EXPECT_LE(worstAlpha, 2);
        // Besides the values computed here, both views must agree with the stored pictures.
        EXPECT_LE(worstDifference(*checker, *checkerGolden), 2);
        EXPECT_LE(worstDifference(*alpha, *alphaGolden), 2);
    }
}

TEST_F(RenderViewTest, TheChannelViewsShowEachChannelsOwnValueAsGrey)
{
    // Blocks of straight sRGB colours at several strengths: each colour
    // view shows the channel's straight value, in the file's encoding, as
    // grey with the block's own alpha: (255, 0, 0, 128) is white at alpha
    // 128 in the red view and black at alpha 128 in the green one.
    const auto& colours = kBlockColours;
    const int count = static_cast<int>(std::size(colours));
    // The ID is not needed: whole frames are rendered, and the blocks are then found by their
    // colours.
    importBlocks();

    for (const char* renderer : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::string("renderer") + renderer);
        const std::shared_ptr<KWBitmap> plain = render(renderer, "plain.png");
        ASSERT_TRUE(plain);
        // The blocks as rendered: where the frame holds each colour.
        std::vector<std::pair<int, int>> at(static_cast<std::size_t>(count), {-1, -1});
        for (int y = 0; y < plain->getHeight(); ++y)
            for (int x = 0; x < plain->getWidth(); ++x)
                for (int c = 0; c < count; ++c) {
                    const unsigned char* p = pixel(*plain, x, y);
                    // Scanning from the top row down and left to right, the first match is a
                    // block's top left corner, and the test for a negative value keeps later
                    // matches from replacing it. Two pixels further in, the position is still well
                    // inside the 8 x 8 block.
                    if (at[c].first < 0 && std::abs(int(p[3]) - int(colours[c][3])) <= 1 &&
                        std::abs(int(p[0]) - int(colours[c][0])) <= 2 && std::abs(int(p[1]) - int(colours[c][1])) <= 2 &&
                        std::abs(int(p[2]) - int(colours[c][2])) <= 2)
                        at[c] = {x + 2, y + 2}; // inside the block, away from its edges
                }
        // A block left at -1 would make the reads below start outside the picture.
        for (int c = 0; c < count; ++c)
            ASSERT_GE(at[c].first, 0) << "block " << c << " not found in the plain frame";
        const struct {
            const char* view;
            int channel;
        } views[] = {{"red", 0}, {"green", 1}, {"blue", 2}};
        for (const auto& v : views) {
            SCOPED_TRACE(v.view);
            const std::shared_ptr<KWBitmap> viewed =
                render(std::string("--view ") + v.view + renderer, std::string(v.view) + ".png");
            ASSERT_TRUE(viewed);
            for (int c = 0; c < count; ++c) {
                const unsigned char* q = pixel(*viewed, at[c].first, at[c].second);
                // For (40, 120, 200, 64) the green view must give (120, 120, 120, 64). A
                // premultiplied value would be about 30 instead, so the low-alpha blocks tell the
                // two apart.
                const int want = colours[c][v.channel];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(q[k], want, 2) << "block " << c << " component " << k;
                EXPECT_NEAR(q[3], colours[c][3], 1) << "block " << c;
            }
        }
    }
}

TEST_F(RenderViewTest, AThumbnailKeepsTranslucentColours)
{
    // The lists' thumbnails are gamut clipped: a colour the view gamut holds
    // comes out as it went in at any strength, (255, 0, 0, 128) included.
    const std::string id = importBlocks();
    // importBlocks() cannot stop the test itself, and without an ID the --node option would be
    // malformed.
    ASSERT_FALSE(id.empty());
    const int count = static_cast<int>(std::size(kBlockColours));
    for (const char* renderer : {" --gl", " --cpu"}) {
        SCOPED_TRACE(std::string("renderer") + renderer);
        // 40 on the longer side of the 40 x 8 still: 1:1.
        const std::shared_ptr<KWBitmap> thumb = render("--node " + id + " --thumbnail 40" + renderer, "thumb.png");
        ASSERT_TRUE(thumb);
        // Checks the 1:1 size first, because the positions below are the still's own pixel
        // positions.
        ASSERT_EQ(thumb->getWidth(), kBlock * count);
        ASSERT_EQ(thumb->getHeight(), kBlock);
        for (int c = 0; c < count; ++c) {
            // The middle of each block, columns 4, 12, 20, 28 and 36 in row 4. No search is needed
            // as in the channel test, since a thumbnail is framed by the object and starts at its
            // corner.
            const unsigned char* q = pixel(*thumb, c * kBlock + kBlock / 2, kBlock / 2);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(q[k], kBlockColours[c][k], 2) << "block " << c << " component " << k;
            EXPECT_NEAR(q[3], kBlockColours[c][3], 1) << "block " << c;
        }
    }
}

} // namespace renderviewtest
