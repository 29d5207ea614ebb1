// A still's dark values through plexa render at each depth: the picture is
// taken to linear light at the depth the render asks for, never in 8 bits
// at 16 or 32.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace renderdepthtest {

constexpr int kSteps = 32;

double srgbToLinear(double e)
{
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

double linearToSRGB(double l)
{
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

class RenderDepthTest : public plexatest::ScratchFolderTest {
protected:
    RenderDepthTest() : ScratchFolderTest("plexa-render-depth") {}

    /// A 32 x 2 opaque grey ramp, sRGB 0 to 31 from left to right.
    std::string writeRamp()
    {
        KWBitmap ramp(kSteps, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < kSteps; ++x) {
                unsigned char* p = ramp.getRowAddress(y) + 4 * x;
                p[0] = p[1] = p[2] = static_cast<unsigned char>(x);
                p[3] = 255;
            }
        const std::string path = _folder + "/ramp.png";
        KWImageIO::writePNG(ramp, KWURL(KWString(path)));
        return path;
    }

    /// The identifier of the media item in plexa info's node tree.
    static std::string footageID(const std::string& info)
    {
        std::istringstream lines(info);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" QVFootage ") != std::string::npos) {
                std::istringstream words(line);
                std::string id;
                words >> id;
                return id;
            }
        return {};
    }
};

TEST_F(RenderDepthTest, DarkValuesOfAStillSurviveSixteenAndThirtyTwoBits)
{
    const std::string ramp = writeRamp(), project = _folder + "/ramp.plxn";
    ASSERT_EQ(plexatest::runPlexa("import " + quoted(ramp) + " -o " + quoted(project)).exitCode, 0);
    const plexatest::PlexaRun info = plexatest::runPlexa("info " + quoted(project));
    const std::string id = footageID(info.output);
    ASSERT_FALSE(id.empty()) << info.output;

    for (const bool cpu : {true, false}) {
        for (const int bits : {8, 16, 32}) {
            SCOPED_TRACE(std::string(cpu ? "CPU " : "GL ") + std::to_string(bits));
            const std::string out = _folder + "/out-" + std::to_string(bits) + (cpu ? "c" : "g") + ".png";
            const plexatest::PlexaRun run =
                plexatest::runPlexa("render " + quoted(project) + " --node " + id + " -o " + quoted(out) +
                                    " --depth " + std::to_string(bits) + (cpu ? " --cpu" : " --gl") + " --quiet");
            ASSERT_EQ(run.exitCode, 0);
            const std::shared_ptr<KWBitmap> picture = KWImageIO::readPNG(KWURL(KWString(out)));
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->getWidth(), kSteps);
            const int channels = KWPixelFormat::numChannels(picture->getChannelOrder());
            for (int x = 0; x < kSteps; ++x) {
                // Hand-computed: sRGB x is linear ((x / 255 + 0.055) / 1.055)^2.4
                // (x / 255 / 12.92 at the dark end) and comes back to x at
                // every depth. Held in 8-bit linear steps it would not: sRGB 1
                // to 6 would come back black, 7 to 17 as 13.
                const int eightBitLinear = static_cast<int>(
                    std::lround(linearToSRGB(std::round(srgbToLinear(x / 255.0) * 255.0) / 255.0) * 255.0));
                const int seen = picture->getRowAddress(0)[channels * x];
                EXPECT_EQ(seen, x) << "sRGB " << x << " (8-bit linear steps would give " << eightBitLinear << ")";
            }
        }
    }
}

} // namespace renderdepthtest
