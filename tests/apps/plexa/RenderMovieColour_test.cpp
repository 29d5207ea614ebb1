// plexa render of samples/hello into movies: a frame of each codec, decoded
// by ffmpeg, shows what the PNG still of the same frame shows (a movie holds
// the still's display-referred values, never the camera curve on top of
// them): the lossless PNG codec within 2/255 everywhere (exactly, in fact),
// ProRes 4444 and H.264 over the picture's flat areas within a mean of
// 2/255 (0.5 and 1 steps) and a few steps at most (2 and 6). The movie is tagged as the export settings' colour space says
// (the project's view gamut, Rec. 709, as saved: BT.709 primaries, transfer
// and matrix; sRGB: the sRGB transfer) in its stream, the codec's header and
// the 'colr' atom, and `plexa probe` names the tags. Imported back as
// footage, the movie shows the still again.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include "support/FFprobe.h"
#include "support/MovieColourTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace rendermoviecolourtest {

using plexa::test::shellQuoted;

constexpr int kWidth = 640, kHeight = 360;
/// A frame in the middle of the animation.
constexpr const char* kFrame = "75";

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

/// The picture of a file (a movie's first frame or a PNG) decoded by ffmpeg
/// to RGBA8; YUV through the BT.709 matrix from limited range, as the
/// movies are tagged.
std::string decodedRGBA(const std::string& file)
{
    return plexa::test::commandOutput(
        "ffmpeg -v error -i " + shellQuoted(file) +
        " -map 0:v:0 -frames:v 1 -vf scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int"
        " -f rawvideo -pix_fmt rgba -");
}

/// Colour differences from the still: over the whole picture, and over its
/// flat areas (pixels whose 9 x 9 neighbourhood in the still is one colour,
/// where neither chroma subsampling nor a transform's ringing reaches).
struct Difference {
    int largest = 0;
    double flatMean = 0;
    int flatLargest = 0;
    std::size_t flatPixels = 0;
    std::size_t flatBeyondTwo = 0; ///< flat samples more than 2 steps off
};

Difference differenceFrom(const std::string& still, const std::string& movie)
{
    Difference d;
    double sum = 0;
    const auto at = [&](const std::string& p, int x, int y, int c) {
        return int(std::uint8_t(p[(std::size_t(y) * kWidth + x) * 4 + c]));
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool flat = x >= 4 && y >= 4 && x + 4 < kWidth && y + 4 < kHeight;
            for (int dy = -4; flat && dy <= 4; ++dy)
                for (int dx = -4; flat && dx <= 4; ++dx)
                    for (int c = 0; c < 3; ++c)
                        flat = flat && at(still, x + dx, y + dy, c) == at(still, x, y, c);
            d.flatPixels += flat;
            for (int c = 0; c < 3; ++c) {
                const int e = std::abs(at(still, x, y, c) - at(movie, x, y, c));
                d.largest = std::max(d.largest, e);
                if (flat) {
                    d.flatLargest = std::max(d.flatLargest, e);
                    d.flatBeyondTwo += e > 2;
                    sum += e;
                }
            }
        }
    d.flatMean = d.flatPixels ? sum / double(3 * d.flatPixels) : 0;
    return d;
}

class RenderMovieColourTest : public plexatest::ScratchFolderTest {
protected:
    RenderMovieColourTest() : ScratchFolderTest("plexa-movie-colour") {}

    /// samples/hello with its export settings' colour space set (none: as
    /// saved).
    std::string project(const char* colorSpace)
    {
        if (!colorSpace)
            return sourceFile("samples/hello/hello.plxn");
        std::string text = plexatest::contents(sourceFile("samples/hello/hello.plxn"));
        const std::string settingsEnd = "\t\t</sceneSettings>\n";
        const std::size_t at = text.find(settingsEnd);
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos)
            return {};
        text.insert(at + settingsEnd.size(), std::string("\t\t<exportSettings>\n\t\t\t<colorSpace>") + colorSpace +
                                                 "</colorSpace>\n\t\t</exportSettings>\n");
        // With the picture it names (beside it, by a relative location).
        const std::string path = _folder + "/hello.plxn";
        std::ofstream(path, std::ios::binary) << text;
        std::ofstream(_folder + "/hello.png", std::ios::binary)
            << plexatest::contents(sourceFile("samples/hello/hello.png"));
        return path;
    }
};

TEST_F(RenderMovieColourTest, EachCodecsFrameShowsWhatThePNGStillShowsAndIsTaggedSo)
{
    struct Space {
        const char* what;
        const char* colorSpace;
        plexa::test::ColourTags tags;
        const char* transferName;
    };
    const Space spaces[] = {
        {"as saved: the view gamut's, Rec. 709", nullptr, {1, 1, 1}, "bt709"},
        {"sRGB", "2", {1, 13, 1}, "iec61966-2-1"},
    };
    struct Codec {
        const char* file;
        const char* options;
        bool lossless;
        // Over the flat areas (193,408 pixels of this frame), measured:
        // ProRes 4444 exact there (2 steps at most at the edges); H.264 at
        // CRF 16 a mean of 0.67 steps, 99.9 % within 1, 152 samples of
        // 580,224 beyond 2 and 18 at 5, the most (x264 quantises a flat
        // block's colour by a few steps; 8-bit 4:2:0 alone is a step off the
        // dark blue: 26, 38, 76). The limits: well within the 2/255 asked
        // on average, a step above the measured largest, and at most one
        // flat sample in a thousand beyond 2 steps. (The camera curve on
        // top of the sRGB values put the dark blue 14 steps off.)
        double flatMean;
        int flatLargest;
        double beyondTwo; // share of the flat samples
    };
    const Codec codecs[] = {
        {"png.mov", "--codec png", true, 0, 0, 0},
        {"prores.mov", "", false, 0.5, 2, 0},
        {"h264.mp4", "", false, 1.0, 6, 0.001},
    };
    for (const Space& sp : spaces) {
        SCOPED_TRACE(sp.what);
        const std::string hello = project(sp.colorSpace);
        ASSERT_FALSE(hello.empty());
        const std::string png = _folder + "/still.png";
        std::remove(png.c_str());
        ASSERT_EQ(plexatest::runPlexa("render " + quoted(hello) + " -o " + quoted(png) + " --frames " + kFrame +
                                      " --quiet")
                      .exitCode,
                  0);
        const std::string still = decodedRGBA(png);
        ASSERT_EQ(still.size(), std::size_t(kWidth) * kHeight * 4);
        for (const Codec& c : codecs) {
            SCOPED_TRACE(c.file);
            const std::string movie = _folder + "/" + c.file;
            ASSERT_EQ(plexatest::runPlexa("render " + quoted(hello) + " -o " + quoted(movie) + " --frames " + kFrame +
                                          " --no-audio --quiet --overwrite " + c.options)
                          .exitCode,
                      0);
            const std::string decoded = decodedRGBA(movie);
            ASSERT_EQ(decoded.size(), still.size());
            const Difference d = differenceFrom(still, decoded);
            EXPECT_GT(d.flatPixels, std::size_t(kWidth) * kHeight / 4) << "the frame has flat areas to measure";
            if (c.lossless) {
                EXPECT_LE(d.largest, 2);
            }
            EXPECT_LE(d.flatMean, c.flatMean);
            EXPECT_LE(d.flatLargest, c.flatLargest);
            EXPECT_LE(double(d.flatBeyondTwo), c.beyondTwo * 3.0 * double(d.flatPixels));

            const plexa::test::ColourTags atom = plexa::test::colrAtomOf(movie);
            plexa::test::ColourTags want = sp.tags;
            if (c.lossless)
                want.matrix = 0; // RGB
            EXPECT_EQ(atom, want) << "the 'colr' atom";
            auto v = plexa::test::probeStream(movie, "v:0");
            EXPECT_EQ(v["color_primaries"], "bt709");
            EXPECT_EQ(v["color_transfer"], sp.transferName);
            if (!c.lossless) {
                EXPECT_EQ(v["color_space"], "bt709");
            }

            // plexa probe names the tags, in JSON and in text.
            const plexatest::PlexaRun json = plexatest::runPlexa("probe --json " + quoted(movie));
            ASSERT_EQ(json.exitCode, 0) << json.output;
            rt::Json got;
            std::string error;
            ASSERT_TRUE(rt::Json::parse(json.output, got, error)) << error << "\n" << json.output;
            const rt::Json* tags = got.find("media") ? got.find("media")->at(0).find("colorTags") : nullptr;
            ASSERT_TRUE(tags) << json.output;
            const auto code = [&](const char* name) {
                const rt::Json* t = tags->find(name);
                return t && t->find("code") ? int(t->find("code")->asNumber(-1)) : -1;
            };
            const auto name = [&](const char* kind) {
                const rt::Json* t = tags->find(kind);
                return t && t->find("name") ? t->find("name")->asString() : std::string();
            };
            EXPECT_EQ((plexa::test::ColourTags{code("primaries"), code("transfer"), code("matrix")}), want)
                << json.output;
            EXPECT_EQ(name("primaries"), "bt709");
            EXPECT_EQ(name("transfer"), sp.transferName);
            EXPECT_EQ(name("matrix"), c.lossless ? "gbr" : "bt709");
            const plexatest::PlexaRun text = plexatest::runPlexa("probe " + quoted(movie));
            EXPECT_NE(text.output.find(std::string("colorTags: primaries bt709 (1), transfer ") + sp.transferName +
                                       " (" + std::to_string(sp.tags.transfer) + ")"),
                      std::string::npos)
                << text.output;

            // Imported as footage, the movie shows the still again.
            const std::string back = _folder + "/back.plxn", backFrame = _folder + "/back.png";
            std::remove(back.c_str());
            std::remove(backFrame.c_str());
            ASSERT_EQ(plexatest::runPlexa("import --as-project " + quoted(movie) + " -o " + quoted(back)).exitCode, 0);
            ASSERT_EQ(plexatest::runPlexa("render " + quoted(back) + " -o " + quoted(backFrame) + " --frames 0 --quiet")
                          .exitCode,
                      0);
            const std::string shown = decodedRGBA(backFrame);
            ASSERT_EQ(shown.size(), still.size());
            const Difference r = differenceFrom(still, shown);
            EXPECT_LE(r.flatMean, c.flatMean) << "read back";
            EXPECT_LE(r.flatLargest, c.flatLargest) << "read back";
        }
    }
}

} // namespace rendermoviecolourtest
