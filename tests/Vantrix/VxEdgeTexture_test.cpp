// Edge-falloff kernels, their profile arrays and the texture node on both
// renderers.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxEdgeTexture.h>

#include <kernwell/KWException.h>
#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

TEST(VxEdgeTexture, ProfilesRunFromOutsideToInside)
{
    for (int k = VxEdgeTexture::linear; k <= VxEdgeTexture::smoothStep; ++k) {
        const NBRef<NBArray<float>> a = VxEdgeTexture::createArray(0, k);
        ASSERT_EQ(a->GetCount(), 64u);
        EXPECT_EQ((*a)[0], 0.0f) << k;
        EXPECT_EQ((*a)[1], 0.0f) << k;
        EXPECT_EQ((*a)[62], 1.0f) << k;
        EXPECT_EQ((*a)[63], 1.0f) << k;
        for (std::size_t i = 1; i < 64; ++i)
            EXPECT_GE((*a)[i] + 1e-6f, (*a)[i - 1]) << k << " at " << i;
    }
    // erfc_filter is symmetric about the middle of its radius.
    EXPECT_NEAR(VxEdgeTexture::eval(1.0, 2.0, VxEdgeTexture::erfc_filter), 0.5, 1e-12);
    EXPECT_THROW(VxEdgeTexture::eval(1.0, 2.0, 9), KWIllegalArgumentException);
    EXPECT_EQ(VxEdgeTexture::eval(0.0, 2.0, 9), 1.0);
}

namespace vxedgetexture_test {

class VxEdgeTextureGL : public plexa::test::GLContextTest {};

TEST_F(VxEdgeTextureGL, TheTextureNodeDrawsTheSameTexelsOnGL)
{
    for (int k : {VxEdgeTexture::linear, VxEdgeTexture::erfc_filter, VxEdgeTexture::smoothStep}) {
        SCOPED_TRACE(k);
        NBRef<NBNode> node = VxEdgeTexture::getNimbrelNode(nullptr, k);
        vxnodetest::expectProgramText(*node);
        const NBRef<NBArray<float>> a = VxEdgeTexture::createArray(0, k);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        const NBRect rect = NBRectMake4i(-2, -2, 66, 66);
        const vxnodetest::Pixels g = vxnodetest::renderPixels(gl.get(), node.get(), rect);
        EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
        EXPECT_EQ(vxnodetest::maxDifference(g, vxnodetest::renderPixelsCPU(node.get(), rect)), 0.0f);
        for (const auto& [s, t] : {std::pair{0, 63}, {63, 63}, {31, 40}, {20, 63}}) {
            const float v = std::clamp((*a)[std::size_t(s)] * (*a)[std::size_t(t)], 0.0f, 1.0f);
            EXPECT_EQ(g.at(s, t).x, v) << s << ", " << t;
            EXPECT_EQ(g.at(s, t).w, v) << s << ", " << t;
        }
        EXPECT_EQ(g.at(-1, 10).w, 0.0f);
        EXPECT_EQ(g.at(64, 64).w, 0.0f);
    }
}

} // namespace vxedgetexture_test
