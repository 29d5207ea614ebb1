// plexa render of a 5.7 project with OpenEXR footage: reading it puts the
// framework's tone map filter on the footage, so the picture renders toned.
// On OpenGL and on the processor, against the golden image and against the
// footage's one colour put through the tone map's curve here.

#include "PlexaTestRun.h"
#include "support/GoldenImage.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace exrtonemaprendertest {

/// The curve at the footage channels' defaults (exposure 0, defog 0, knee
/// low 0, knee high 5).
double toned(double c)
{
    const double lo = 1.0, hi = 32.0;
    if (c > lo)
        c = lo + (hi - lo) * (1.0 - std::exp((lo - c) / (hi - lo)));
    return std::pow(c, 1.0 / 2.2);
}

int encoded(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(v * 255.0));
}

class EXRToneMapRenderTest : public plexatest::ScratchFolderTest {
protected:
    EXRToneMapRenderTest() : ScratchFolderTest("plexa-exr-tonemap") {}
};

TEST_F(EXRToneMapRenderTest, OldOpenEXRFootageRendersToned)
{
    // The fixture's footage: linear (4.0, 1.0, 0.25), opaque.
    const int want[3] = {encoded(toned(4.0)), encoded(toned(1.0)), encoded(toned(0.25))};
    ASSERT_NE(want[2], encoded(0.25)) << "toned and untoned must differ";
    const std::string project = plexatest::dataFile("Talvex/Effects/exr-tonemap.plxn");
    const std::string golden = std::string(PLEXA_TEST_DATA_DIR "/Talvex/Effects/exr-tonemap.png");
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? options : "OpenGL");
        const std::string out = _folder + "/" + (std::strstr(options, "--cpu") ? "cpu" : "gl") + ".png";
        const auto run =
            plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(out) + " --frames 60 --quiet " + options,
                                true);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 640);
        ASSERT_EQ(got->getHeight(), 360);
        // Inside the footage's picture (right of the middle at this frame).
        int wrong = 0;
        for (int y = 150; y < 210; ++y)
            for (int x = 430; x < 530; ++x) {
                const std::uint8_t* p = got->getRowAddress(y) + 4 * x;
                for (int c = 0; c < 3; ++c)
                    wrong += std::abs(int(p[c]) - want[c]) > 2;
                wrong += p[3] != 255;
            }
        EXPECT_EQ(wrong, 0);
        plexa::test::expectGoldenImage(got, golden, options);
    }
}

} // namespace exrtonemaprendertest
