// The depth blur by levels: the graph it builds (eight blur levels under one
// resample node, the planar class for depth mode 1) and its renders on GL
// against the processor on float pages.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxDepthMultiBlur.h>
#include <Vantrix/VxDepthMultiBlurPlanar.h>

#include <nimbrel/nodes/NBBlurGroup.h>

#include <support/GLTestContext.h>

namespace vxdepthmultiblur_test {

using namespace vxnodetest;
using Matrix = KWMatrix44Tmpl<double>;

const NBRect kDomain = NBRectMake4i(0, 0, 48, 32);

/// Screen to eye: distances from about 9 to 40 across the image.
Matrix screenToEye()
{
    Matrix m;
    m[0][0] = 0.05;
    m[1][1] = 0.05;
    m[0][3] = -1.0;
    m[2][0] = 0.6;
    m[2][1] = 0.2;
    m[2][2] = 0.0;
    m[2][3] = 9.0;
    return m;
}

VxDofInfo info(int depthMode)
{
    VxDofInfo i;
    i.aperture = 40.0f;
    i.focalDistanceNear = 14.0f;
    i.focalDistanceFar = 18.0f;
    i.farPlane = 5000.0f;
    i.depthMode = depthMode;
    return i;
}

TEST(VxDepthMultiBlur, EightLevelsUnderOneResampleNode)
{
    Pixels in = randomPixels(kDomain, 1);
    const NBRef<NBNode> src = sourceOf(in);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        NBRef<NBNode> g = VxDepthMultiBlur::buildGraph(src, info(mode), screenToEye());
        ASSERT_TRUE(g);
        EXPECT_STREQ(g->GetClassName(), mode == 0 ? "VxDepthMultiBlur" : "VxDepthMultiBlurPlanar");
        float p[4];
        g->GetParameter(0, p);
        EXPECT_EQ(p[0], 14.0f);
        EXPECT_EQ(p[1], 18.0f);
        EXPECT_EQ(p[2], 40.0f);
        EXPECT_EQ(p[3], 5000.0f);
        g->GetParameter(1, p);
        EXPECT_EQ((std::vector<float>(p, p + 4)), (std::vector<float>{0, 2, 4, 8}));
        g->GetParameter(2, p);
        EXPECT_EQ((std::vector<float>(p, p + 4)), (std::vector<float>{16, 32, 64, 128}));
        g->GetParameter(4, p); // column 1 of the matrix
        EXPECT_FLOAT_EQ(p[0], 0.0f);
        EXPECT_FLOAT_EQ(p[1], 0.05f);
        EXPECT_FLOAT_EQ(p[2], 0.2f);
        ASSERT_EQ(g->GetNumInputs(), 8);
        for (int level = 0; level < 8; ++level) {
            NBNode* b = g->GetInput(level);
            ASSERT_NE(b, nullptr);
            EXPECT_STREQ(b->GetClassName(), "NBBlurGroup");
            EXPECT_EQ(static_cast<NBBlurGroup*>(b)->GetLevel(), float(level));
            EXPECT_EQ(b->GetInput(0), src.get());
        }
    }
    EXPECT_FALSE(VxDepthMultiBlur::buildGraph(NBRef<NBNode>(), info(0), screenToEye()));
}

TEST(VxDepthMultiBlur, InFocusPixelsKeepTheSharpLevel)
{
    // Depth 14 … 18 is in focus: level 0, the image itself.
    Pixels in = randomPixels(kDomain, 2);
    VxDofInfo i = info(1);
    i.focalDistanceNear = 0.0f;
    i.focalDistanceFar = 1.0e6f;
    NBRef<NBNode> g = VxDepthMultiBlur::buildGraph(sourceOf(in), i, screenToEye());
    EXPECT_LT(maxDifference(renderPixelsCPU(g.get(), kDomain), in), 1e-6f);
}

class VxDepthMultiBlurGL : public plexa::test::GLContextTest {};

// Both programs against the processor on float pages: within 2e-3 (the
// levels' blurs differ by rounding between the renderers).
TEST_F(VxDepthMultiBlurGL, MatchesTheProcessor)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Pixels in = randomPixels(kDomain, 10 + unsigned(mode));
        NBRef<NBNode> g = VxDepthMultiBlur::buildGraph(sourceOf(in), info(mode), screenToEye());
        const Pixels cpu = renderPixelsCPU(g.get(), kDomain);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        const Pixels onGL = renderPixels(gl.get(), g.get(), kDomain);
        EXPECT_LT(maxDifference(cpu, onGL), 2e-3f);
        EXPECT_GT(maxDifference(cpu, in), 0.05f) << "something was blurred";
        EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
    }
}

} // namespace vxdepthmultiblur_test
