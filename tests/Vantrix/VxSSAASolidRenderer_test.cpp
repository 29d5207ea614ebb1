// The supersampling renderer's settings (accepted and refused factors and
// filters, multisampling kept off), its tile sizes and the weights of its
// separable down-sampling passes.

#include "support/GLTestContext.h"

#include <Vantrix/VxSSAASolidRenderer.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>
#include <cstdint>

namespace GLe = Rasterine::GLenums;

namespace ssaatest {

/// Renderers set themselves up on the current context when first made.
class VxSSAASolidRendererGL : public plexa::test::GLContextTest {};

TEST_F(VxSSAASolidRendererGL, FactorsFromOneToEightAndFiltersUpToTwoAreTaken)
{
    struct Case {
        float value;
        float expected;
    };
    VxSSAASolidRenderer r;
    // One renderer takes the values in this order, and a refused value leaves the factor as it
    // was: 9 leaves 8, 0.5 leaves 1 and −2 leaves 5.5. Reordering the cases changes what is
    // expected.
    for (const Case& c : {Case{8, 8}, Case{9, 8}, Case{1, 1}, Case{0.5f, 1}, Case{5.5f, 5.5f}, Case{-2, 5.5f}}) {
        testing::internal::CaptureStderr();
        r.setRenderingParameter(kSolidRendererSupersampling, &c.value);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.factor, c.expected) << c.value;
        // rfind with position 0 tests for a prefix. A refused value is recognised by differing
        // from the expected factor, so a new refused case must not equal the factor already in
        // force.
        EXPECT_EQ(err.rfind("Invalid scale sent to setRenderingParameter in VxSSAASolidRenderer:", 0) == 0,
                  c.value != c.expected)
            << c.value << ": " << err;
    }
    // 1 comes just before the refused 3, so that the filter left standing is not the 0 tried
    // first.
    for (std::uint32_t f : {0u, 2u, 1u, 3u}) {
        testing::internal::CaptureStderr();
        r.setRenderingParameter(kSolidRendererFilterKernel, &f);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.filter, f <= 2 ? std::int32_t(f) : 1) << f;
        EXPECT_EQ(err.find("Invalid filter sent to ") == 0, f > 2) << f;
    }
    testing::internal::CaptureStderr();
    // A null value pointer is reported and not read.
    r.setRenderingParameter(kSolidRendererSupersampling, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Invalid object sent to setRenderingParameter", 0), 0u);
    const std::uint32_t samples = 4;
    r.setRenderingParameter(kSolidRendererSampleCount, &samples);
    EXPECT_EQ(r.sampleCount, 0u) << "supersampling never multisamples";
}

TEST_F(VxSSAASolidRendererGL, TilesKeepTheSupersampledSideWithin2048)
{
    struct Case {
        float factor;
        std::uint32_t width, height, tileWidth, tileHeight;
    };
    // Width and height are limited separately, to 2048 divided by the factor. At 2 a width of 1024
    // just fits and 1025 is cut to 1024; at 3 the quotient 682.67 gives 683, so 682 stays whole
    // and 700 is cut.
    const Case cases[] = {{2, 1000, 500, 1000, 500}, {2, 1024, 10, 1024, 10}, {2, 1025, 10, 1024, 10},
                          {8, 256, 300, 256, 256},   {1, 4000, 2048, 2048, 2048}, {3, 700, 682, 683, 682}};
    for (const Case& c : cases) {
        VxSSAASolidRenderer r;
        r.factor = c.factor;
        std::uint32_t w = 0, h = 0;
        r.getTileSize(c.width, c.height, w, h);
        EXPECT_EQ(w, c.tileWidth) << c.factor << " " << c.width;
        EXPECT_EQ(h, c.tileHeight) << c.factor << " " << c.height;
    }
    // 1000 × 500 at 2 is one tile.
    VxSSAASolidRenderer r;
    std::uint32_t w = 0, h = 0, columns = 0, rows = 0;
    r.getTileSize(1000, 500, w, h);
    VxSolidRenderer::tileCounts(1000, 500, w, h, columns, rows);
    EXPECT_EQ(columns * rows, 1u);
    r.getFullSizePaddedTileSize(1000, 500, w, h);
    // No factor was set on this renderer, so the doubled size also fixes the default factor at 2.
    EXPECT_EQ(w, 2000u);
    EXPECT_EQ(h, 1000u);
}

// The tile padding at the supersampled size is the padding times the
// factor, truncated; an output too large for one supersampled tile is cut
// into tiles that leave room for the (output-size) padding on both sides.
TEST_F(VxSSAASolidRendererGL, ThePaddingIsSupersampledAndLargeOutputsLeaveRoomForIt)
{
    struct Case {
        float factor;
        std::uint32_t padding, supersampledPadding, tile;
    };
    // Truncation shows at 2.5 × 3 = 7.5, which gives 7, and at 5.5 × 1, which gives 5. The tiles
    // match (2048 − 2 × padding) / factor as a whole number: (2048 − 6) / 2.5 = 816.8 gives 817,
    // and (2048 − 10) / 8 = 254.75 gives 255.
    const Case cases[] = {{2.5f, 3, 7, 817}, {1, 3, 3, 2042}, {8, 5, 40, 255}, {3, 0, 0, 683}, {5.5f, 1, 5, 372}};
    for (const Case& c : cases) {
        VxSSAASolidRenderer r;
        r.factor = c.factor;
        r.tilePadding = c.padding;
        EXPECT_EQ(r.getSuperSampledTilePadding(), c.supersampledPadding) << c.factor << " " << c.padding;
        std::uint32_t w = 0, h = 0;
        r.getTileSize(4000, 4000, w, h);
        EXPECT_EQ(w, c.tile) << c.factor << " " << c.padding;
        EXPECT_EQ(h, c.tile) << c.factor << " " << c.padding;
    }
}

TEST(VxSSAASolidRenderer, PassWeightsFollowTheFilterAndAddUpToAHalf)
{
    struct Case {
        std::int32_t filter;
        float factor;
        int count;
        bool fixed12;
    };
    // Filter 0 uses as many weights as the whole part of the factor, so 5.5 gives 5; filters 1 and
    // 2 use twice the factor, so 5.5 gives 11. Of these cases, only filter 2 at factor 6 picks the
    // fixed program.
    const Case cases[] = {{0, 1, 1, false},  {0, 2, 2, false},  {1, 8, 16, false}, {2, 8, 16, false},
                          {2, 6, 12, true},  {2, 5.5f, 11, false}, {1, 6, 12, false}, {0, 5.5f, 5, false}};
    for (const Case& c : cases) {
        const VxSSAASolidRenderer::Taps t = VxSSAASolidRenderer::filterTaps(c.filter, c.factor);
        EXPECT_EQ(t.count, c.count) << c.filter << " " << c.factor;
        EXPECT_EQ(t.fixed12, c.fixed12) << c.filter << " " << c.factor;
        double sum = 0;
        for (int i = 0; i < t.count; ++i)
            sum += t.weights[i];
        // The weights cover one side of a symmetric kernel and are used on both, so a half here
        // keeps the brightness of the whole pass at 1.
        EXPECT_NEAR(sum, 0.5, 1e-6) << c.filter << " " << c.factor;
    }
    EXPECT_FLOAT_EQ(VxSSAASolidRenderer::filterTaps(0, 1).weights[0], 0.5f) << "one pair at ±0.5 texel";
    // The fixed program's weights are the general path's for Lanczos-2 at 6.
    const VxSSAASolidRenderer::Taps general = VxSSAASolidRenderer::filterTaps(2, 6, false);
    ASSERT_EQ(general.count, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(general.weights[i], VxSSAASolidRenderer::kFilter12Weights[i], 4e-7) << i;
    // The Gaussian falls off from the centre; the box is flat.
    const VxSSAASolidRenderer::Taps gauss = VxSSAASolidRenderer::filterTaps(1, 4);
    // Index 0 is the weight nearest the centre, and the weights must fall strictly from there.
    for (int i = 1; i < gauss.count; ++i)
        EXPECT_LT(gauss.weights[i], gauss.weights[i - 1]);
    const VxSSAASolidRenderer::Taps box = VxSSAASolidRenderer::filterTaps(0, 4);
    // Four equal weights share the half: 0.5 / 4 = 0.125.
    for (int i = 0; i < box.count; ++i)
        EXPECT_FLOAT_EQ(box.weights[i], 0.125f);
}

} // namespace ssaatest

namespace ssaa_depth {

class VxSSAASolidRendererDepth : public plexa::test::GLContextTest {};

TEST_F(VxSSAASolidRendererDepth, DepthIsReducedToTheNearestOfEachFootprint)
{
    // A 12 × 6 depth texture of distinct values, reduced across then down
    // at factors 2 and 3: each output texel is the minimum of its block.
    Rasterine::GL gl;
    constexpr int kW = 12, kH = 6;
    std::vector<float> depth(static_cast<std::size_t>(kW) * kH);
    // The levels run from 0.2 to about 0.85 in steps of 0.7 / 13. Inside a 2 × 2 or 3 × 3 block
    // the offsets 7i + 5j differ modulo 13, so a single texel holds the minimum and picking a
    // wrong one shows.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            depth[static_cast<std::size_t>(y * kW + x)] = 0.2f + 0.7f * float((x * 7 + y * 5) % 13) / 13.0f;
    auto source = Rasterine::TextureHandle::create(gl, Rasterine::TextureDescription(GLe::kTexture2D, kW, kH, GLe::kR32F));
    gl.bindTexture(GLe::kTexture2D, source.getName());
    gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, kW, kH, GLe::kRed, GLe::kFloat, depth.data());
    gl.bindTexture(GLe::kTexture2D, 0);
    for (float factor : {2.0f, 3.0f}) {
        SCOPED_TRACE(factor);
        VxSSAASolidRenderer renderer;
        renderer.setRenderingParameter(kSolidRendererSupersampling, &factor);
        const int f = static_cast<int>(factor), w = kW / f, h = kH / f;
        // The first pass shrinks the width and keeps the height, and the second does the reverse:
        // 12 × 6 becomes 4 × 6 and then 4 × 2 at factor 3. The minimum of row minima is the
        // minimum of the block, so two passes suffice.
        const Rasterine::TextureHandle across = renderer.filterDepthTexture(gl, source.getName(), kW, kH, w, kH);
        const Rasterine::TextureHandle reduced = renderer.filterDepthTexture(gl, across.getName(), w, kH, w, h);
        // Four floats per texel because the read asks for RGBA; the depth is in the first of them.
        std::vector<float> out(static_cast<std::size_t>(w) * h * 4);
        Rasterine::Framebuffer fb(gl);
        fb.attachTexture(gl, GLe::kColorAttachment0, reduced);
        fb.bind(gl);
        gl.readPixels(0, 0, w, h, GLe::kRGBA, GLe::kFloat, out.data());
        Rasterine::Framebuffer::unbind(gl);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Starts above the largest depth in the texture, so the first texel of the block
                // replaces it.
                float want = 1.0f;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i)
                        want = std::min(want, depth[static_cast<std::size_t>((y * f + j) * kW + x * f + i)]);
                // At factor 3, output texel (3, 1) covers columns 9 to 11 and rows 3 to 5. Texel
                // (9, 3) gives 63 + 15 = 78, which is 0 modulo 13, so 0.2 is expected at index (1
                // × 4 + 3) × 4 = 28.
                EXPECT_FLOAT_EQ(out[static_cast<std::size_t>((y * w + x) * 4)], want) << x << ", " << y;
            }
        EXPECT_EQ(gl.getError(), 0u);
    }
}

} // namespace ssaa_depth
