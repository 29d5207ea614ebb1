// samples/media/pdf-page2.plxn through plexa render: page 2 of a three-page
// document at 400 % on GL and on the processor against one golden image, with
// the page's colours checked apart from the golden where the page's geometry
// puts its background and its slanted band.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <cstring>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pdfpagesampletest {
namespace {

std::string project()
{
    return plexatest::sourceFile("samples/media/pdf-page2.plxn");
}

class PDFPageSampleTest : public plexatest::ScratchFolderTest {
protected:
    PDFPageSampleTest() : ScratchFolderTest("plexa-pdf-page") {}
};

TEST_F(PDFPageSampleTest, PageTwoAtFourHundredPercentOnBothRenderers)
{
    // Page 2: background (51, 179, 77), band (204, 26, 51) whose edges run
    // from x = 40 + 0.8 y to 80 + 0.8 y (points, y up) on a 200 x 100 page.
    // The 200 x 100 frame shows the page's centre at 4x: frame pixel (X, Y)
    // sees page point (100 + (X + 0.5 - 100) / 4, 50 - (Y + 0.5 - 50) / 4).
    struct Probe {
        int x, y;
        bool band;
    };
    const Probe probes[] = {{5, 50, false},  {100, 50, true}, {195, 50, false}, {30, 5, false},
                            {190, 5, true},  {10, 95, true},  {190, 95, false}};
    const int background[3] = {51, 179, 77}, band[3] = {204, 26, 51};
    for (const char* options : {"--gl", "--cpu"}) {
        SCOPED_TRACE(std::strstr(options, "--cpu") ? "processor" : "GL");
        const std::string out = _folder + "/page.png";
        const plexatest::PlexaRun run = plexatest::runPlexa("render '" + project() + "' -o '" + out +
                                                            "' --frames 0 --overwrite --quiet " + options);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out)));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->getWidth(), 200);
        ASSERT_EQ(got->getHeight(), 100);
        ASSERT_EQ(got->getBytesPerRow(), 200u * 4u);
        for (const Probe& p : probes) {
            const unsigned char* pixel = got->getRowAddress(p.y) + 4 * p.x;
            const int* want = p.band ? band : background;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(pixel[k], want[k], 2) << "(" << p.x << ", " << p.y << ") channel " << k;
            EXPECT_EQ(pixel[3], 255);
        }
        // Sharp at 4x: the page is drawn at the scale it is seen at, so the
        // band's left edge on row 50 (page x = 40 + 0.8 * 49.875 = 79.9,
        // frame x = 19.1) is one pixel wide, not the four a page drawn at
        // its own size and enlarged would give.
        int between = 0, firstBand = -1;
        for (int x = 0; x < 60; ++x) {
            const int red = got->getRowAddress(50)[4 * x];
            if (red > 60 && red < 195)
                ++between;
            if (red >= 195 && firstBand < 0)
                firstBand = x;
        }
        EXPECT_LE(between, 1);
        EXPECT_EQ(firstBand, 20);
        if (std::strstr(options, "--cpu") && plexa::test::updatingGoldenImages())
            continue; // the golden comes from the GL frame
        plexa::test::expectGoldenImage(got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-pdf-page2.png"),
                                       out);
    }
}

} // namespace
} // namespace pdfpagesampletest
