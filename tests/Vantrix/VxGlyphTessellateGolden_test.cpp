// "Ag&8" filled on GL through the outline's display list, set out as
// `plexa glyph --png` sets it out, and checked twice: against its own
// golden image, and against the coverage picture `plexa glyph` fills on
// the processor from the same outlines.

#include <Vantrix/VxGlyphOutline.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxOutline.h>

#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <rasterine/GLConstants.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace glyphtessellategolden_test {

namespace GLe = Rasterine::GLenums;

struct Case {
    const char* postScriptName;
    bool clipper;
    const char* golden;   // the GL fill
    const char* coverage; // the processor's coverage picture of plexa glyph
};

std::string dataPath(const char* name) { return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name); }

class VxGlyphTessellateGoldenGL : public plexa::test::GLContextTest,
                                  public ::testing::WithParamInterface<Case> {};

TEST_P(VxGlyphTessellateGoldenGL, FilledThroughTheDisplayList)
{
    const Case& c = GetParam();
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(c.postScriptName);
    ASSERT_NE(face, nullptr) << c.postScriptName << " is not installed (fonts-dejavu-core, fonts-urw-base35)";
    const std::shared_ptr<TSFontData> data = TSFontData::forFace(*face);
    constexpr double kSize = 72;
    const VxFontGlyphSource source(data, kSize);

    struct Placed {
        std::unique_ptr<VxOutline> outline;
        double advance;
    };
    std::vector<Placed> glyphs;
    for (const char32_t ch : std::u32string(U"Ag&8")) {
        const auto glyph = data->glyphForCharacter(ch);
        ASSERT_NE(glyph, 0);
        Placed p{std::make_unique<VxOutline>(), data->advance(glyph, kSize)};
        VxGlyphOutline build(p.outline.get(), source, glyph, false, c.clipper, 0);
        glyphs.push_back(std::move(p));
    }

    // The picture's size and the pen as plexa glyph --png has them: the
    // glyphs' boxes along the line, the font's box across, 8 pixels round.
    const KWRect<double> box = source.boundingBox();
    constexpr int kMargin = 8;
    double pen = 0, left = 0, right = 0;
    for (const Placed& p : glyphs) {
        KWRect<double> b;
        if (p.outline->bbox(b)) {
            left = std::min(left, pen + b.x);
            right = std::max(right, pen + b.x + b.width);
        }
        pen += p.advance;
    }
    right = std::max(right, pen);
    const int width = static_cast<int>(std::ceil(right - left)) + 2 * kMargin;
    const int height = static_cast<int>(std::ceil(box.height)) + 2 * kMargin;

    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, width, height);
    target.bind(gl);
    gl.clearColor(1, 1, 1, 1);
    gl.clear(GLe::kColorBufferBit);
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    // y up, the bottom row first: the picture's baseline (y down) at
    // kMargin + box.y + box.height lies at height − that from the bottom.
    gl.ortho(0, width, 0, height, -1, 1);
    gl.matrixMode(GLe::kModelview);
    gl.color4f(0, 0, 0, 1);
    double x = kMargin - left;
    const double baseline = height - (kMargin + box.y + box.height);
    for (Placed& p : glyphs) {
        p.outline->fill = true;
        gl.loadIdentity();
        gl.translated(x, baseline, 0);
        const unsigned list = p.outline->tessellate();
        ASSERT_NE(list, 0u);
        gl.callList(list);
        gl.deleteLists(list, 1);
        x += p.advance;
    }
    const std::vector<float> px = target.readRGBA(gl);
    ASSERT_EQ(gl.getError(), 0u);

    // The bitmap's rows run from the top, GL's from the bottom.
    KWBitmap got(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = got.getRowAddress(height - 1 - y);
        for (int i = 0; i < width * 4; ++i)
            row[i] = static_cast<unsigned char>(std::lround(255.0f * px[std::size_t(y) * width * 4 + i]));
    }
    plexa::test::expectGoldenImage(got, dataPath(c.golden), c.postScriptName);

    // Independent of the golden: where the processor's 4 × 4-sample coverage
    // is whole (ink or paper), the GL fill, sampled at pixel centres, must
    // agree but for pixels on curves, which the display list flattens more
    // coarsely (four samples an edge against sixteen); and the ink in all
    // must come within 1 %.
    const std::shared_ptr<KWBitmap> coverage = plexa::test::readGoldenImage(dataPath(c.coverage));
    ASSERT_TRUE(coverage) << c.coverage;
    ASSERT_EQ(coverage->getWidth(), width);
    ASSERT_EQ(coverage->getHeight(), height);
    long whole = 0, disagree = 0;
    double inkGL = 0, inkCPU = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* a = got.getRowAddress(y);
        const unsigned char* b = coverage->getRowAddress(y);
        for (int i = 0; i < width; ++i) {
            inkGL += 1.0 - a[4 * i] / 255.0;
            inkCPU += 1.0 - b[4 * i] / 255.0;
            if (b[4 * i] == 0 || b[4 * i] == 255) {
                ++whole;
                disagree += (a[4 * i] < 128) != (b[4 * i] == 0);
            }
        }
    }
    EXPECT_GT(inkCPU, 1000.0);
    EXPECT_NEAR(inkGL / inkCPU, 1.0, 0.01);
    EXPECT_LE(disagree, whole / 500) << disagree << " of " << whole << " whole pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    AgAnd8, VxGlyphTessellateGoldenGL,
    ::testing::Values(Case{"DejaVuSans", false, "glyph-Ag8-DejaVuSans-tessellated.png", "glyph-Ag8-DejaVuSans.png"},
                      Case{"NimbusSans-Regular", true, "glyph-Ag8-NimbusSans-clipper-tessellated.png",
                           "glyph-Ag8-NimbusSans-clipper.png"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.clipper ? "NimbusClipper" : "DejaVu"; });

} // namespace glyphtessellategolden_test
