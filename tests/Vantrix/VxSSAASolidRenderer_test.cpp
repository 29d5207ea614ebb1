// The supersampling renderer's settings (accepted and refused factors and
// filters, multisampling kept off), its tile sizes and the weights of its
// separable down-sampling passes.

#include "support/GLTestContext.h"

#include <Vantrix/VxSSAASolidRenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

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
    for (const Case& c : {Case{8, 8}, Case{9, 8}, Case{1, 1}, Case{0.5f, 1}, Case{5.5f, 5.5f}, Case{-2, 5.5f}}) {
        testing::internal::CaptureStderr();
        r.setRenderingParameter(kSolidRendererSupersampling, &c.value);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.factor, c.expected) << c.value;
        EXPECT_EQ(err.rfind("Invalid scale sent to setRenderingParameter in VxSSAASolidRenderer:", 0) == 0,
                  c.value != c.expected)
            << c.value << ": " << err;
    }
    for (std::uint32_t f : {0u, 2u, 1u, 3u}) {
        testing::internal::CaptureStderr();
        r.setRenderingParameter(kSolidRendererFilterKernel, &f);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.filter, f <= 2 ? std::int32_t(f) : 1) << f;
        EXPECT_EQ(err.find("Invalid filter sent to ") == 0, f > 2) << f;
    }
    testing::internal::CaptureStderr();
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
    EXPECT_EQ(w, 2000u);
    EXPECT_EQ(h, 1000u);
}

TEST(VxSSAASolidRenderer, PassWeightsFollowTheFilterAndAddUpToAHalf)
{
    struct Case {
        std::int32_t filter;
        float factor;
        int count;
        bool fixed12;
    };
    const Case cases[] = {{0, 1, 1, false},  {0, 2, 2, false},  {1, 8, 16, false}, {2, 8, 16, false},
                          {2, 6, 12, true},  {2, 5.5f, 11, false}, {1, 6, 12, false}, {0, 5.5f, 5, false}};
    for (const Case& c : cases) {
        const VxSSAASolidRenderer::Taps t = VxSSAASolidRenderer::filterTaps(c.filter, c.factor);
        EXPECT_EQ(t.count, c.count) << c.filter << " " << c.factor;
        EXPECT_EQ(t.fixed12, c.fixed12) << c.filter << " " << c.factor;
        double sum = 0;
        for (int i = 0; i < t.count; ++i)
            sum += t.weights[i];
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
    for (int i = 1; i < gauss.count; ++i)
        EXPECT_LT(gauss.weights[i], gauss.weights[i - 1]);
    const VxSSAASolidRenderer::Taps box = VxSSAASolidRenderer::filterTaps(0, 4);
    for (int i = 0; i < box.count; ++i)
        EXPECT_FLOAT_EQ(box.weights[i], 0.125f);
}

} // namespace ssaatest
