// plexa render of a project whose one layer is the test bundle's checkerboard
// generator: on OpenGL and on the processor, against the golden image and
// against the squares the test works out itself; the same board drawn on the
// GPU into a texture gives the same picture.

#include "PlexaTestRun.h"
#include "support/GoldenImage.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace generatorrendertest {

/// The generator's colours in linear light, as the bundle draws them.
constexpr double kColorA[3] = {1.0, 0.5, 0.0};
constexpr double kColorB[3] = {0.0, 0.25, 1.0};
constexpr int kWidth = 64, kHeight = 48, kSquare = 8;

/// A linear component as the 8-bit sRGB PNG holds it.
int encoded(double linear)
{
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(v * 255.0));
}

class GeneratorRenderTest : public plexatest::ScratchFolderTest {
protected:
    GeneratorRenderTest() : ScratchFolderTest("plexa-generator") {}

    std::shared_ptr<KWBitmap> render(const std::string& name, const std::string& options,
                                     std::string project = plexatest::dataFile("Talvex/Effects/checker-generator.plxn"))
    {
        const std::string out = _folder + "/" + name;
        const auto run = plexatest::runPlexa("render " + quoted(project) + " --plugins '" PLEXA_EXTENDA_TEST_PLUGINS
                                             "' -o " + quoted(out) + " --frames 0 --quiet " + options,
                                             true);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return KWImageIO::readPNG(KWURL(KWString(out)));
    }

    /// Pixels that differ from the squares by more than 2 in some channel.
    static int wrongPixels(const KWBitmap& image)
    {
        int wrong = 0;
        for (int py = 0; py < kHeight; ++py) {
            // The generator counts its squares from its bottom row; the
            // picture's rows run from the top.
            const int y = kHeight - 1 - py;
            for (int x = 0; x < kWidth; ++x) {
                const double* color = ((x / kSquare + y / kSquare) % 2 == 0) ? kColorA : kColorB;
                const std::uint8_t* pixel = image.getRowAddress(py) + 4 * x;
                bool off = std::abs(int(pixel[3]) - 255) > 2;
                for (int c = 0; c < 3; ++c)
                    off = off || std::abs(int(pixel[c]) - encoded(color[c])) > 2;
                wrong += off;
            }
        }
        return wrong;
    }
};

TEST_F(GeneratorRenderTest, TheCheckerboardOnOpenGLAndOnTheProcessor)
{
    const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Effects/checker-generator.png");
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? options : "OpenGL");
        const std::shared_ptr<KWBitmap> got = render(std::string(std::strstr(options, "--cpu") ? "cpu" : "gl") + ".png", options);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), kWidth);
        ASSERT_EQ(got->getHeight(), kHeight);
        EXPECT_EQ(wrongPixels(*got), 0);
        plexa::test::expectGoldenImage(got, golden, options);
    }
}

TEST_F(GeneratorRenderTest, TheBoardDrawnOnTheGPUIsTheBoardDrawnIntoBitmaps)
{
    // The same project with the bundle's generator that draws into a
    // texture on OpenGL (and into its bitmap on the processor).
    std::ifstream in(plexatest::dataFile("Talvex/Effects/checker-generator.plxn"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string bitmapUUID = "6E1D4C2B-8A3F-4B5E-9C70-2D8F1A6B3E45";
    const std::string textureUUID = "0B7E5D13-4C2A-4F86-A1D9-7E3B6C58F214";
    int replaced = 0;
    for (std::size_t at = text.find(bitmapUUID); at != std::string::npos; at = text.find(bitmapUUID, at)) {
        text.replace(at, bitmapUUID.size(), textureUUID);
        ++replaced;
    }
    ASSERT_GT(replaced, 0);
    const std::string project = _folder + "/texture-checker.plxn";
    std::ofstream(project) << text;

    const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Effects/checker-generator.png");
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? options : "OpenGL");
        const std::shared_ptr<KWBitmap> got =
            render(std::string(std::strstr(options, "--cpu") ? "texture-cpu" : "texture-gl") + ".png", options, project);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), kWidth);
        ASSERT_EQ(got->getHeight(), kHeight);
        EXPECT_EQ(wrongPixels(*got), 0);
        // Held to the bitmap board's golden image, which it never rewrites.
        EXPECT_TRUE(plexa::test::matchesGoldenImage(*got, golden, options));
    }
}

} // namespace generatorrendertest
