// The coverage fragments of the rasterised polygon crop (VxNbEdgeNodeFragment
// alone, VxNbEdgeMix over a background) in their two forms: the drawing
// node's tile path on the processor, and the GLSL form the GL renderer runs
// in the drawing node's page.

#include "VxNodeTestSupport.h"

#include <support/GLTestContext.h>

#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxImagePolygon.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vxnbedgenodefragment_test {

// The processor's renderer without the edge nodes: the crop is the drawing
// node, replayed by its tile path.
class NoEdgeNodesRenderer : public NBCPURenderer {
public:
    bool SupportsEdgeNodes() const override { return false; }
};

VxImagePolygon polygon(std::vector<std::pair<double, double>> points)
{
    VxImagePolygon p;
    for (const auto& [x, y] : points)
        p.append(KWVector3<double>(x, y, 0.0), 0);
    return p;
}

class VxNbEdgeNodeFragmentGL : public plexa::test::GLContextTest {};

TEST_F(VxNbEdgeNodeFragmentGL, TheRasterisedCropShadesAlikeOnBothRenderers)
{
    // A random picture, cut by a turned rectangle and a triangle, alone and
    // at half opacity, and mixed over a background.
    vxnodetest::Pixels picture = vxnodetest::randomPixels(NBRectMake4i(-4, -4, 40, 36), 43);
    NBRef<NBNode> in = vxnodetest::sourceOf(picture);
    NBRef<NBNode> background(new NBSolidColor(0.1f, 0.2f, 0.6f, 0.8f));
    std::vector<std::pair<double, double>> turned;
    const double c = std::cos(0.5236), s = std::sin(0.5236);
    for (auto [x, y] : {std::pair{-11.0, -7.0}, {11.0, -7.0}, {11.0, 7.0}, {-11.0, 7.0}})
        turned.push_back({17.3 + c * x - s * y, 14.1 + s * x + c * y});
    const VxImagePolygon shapes[] = {polygon(turned), polygon({{2.2, 3.1}, {31.4, 10.6}, {8.7, 27.9}})};
    struct Case {
        const char* fragment;
        bool withBackground;
        double opacity;
    };
    const Case cases[] = {{"VxNbEdgeNodeFragment", false, 1.0},
                          {"VxNbEdgeNodeFragment", false, 0.5},
                          {"VxNbEdgeMix", true, 0.75}};
    const NBRect rect = NBRectMake4i(-2, -2, 36, 32);
    for (const VxImagePolygon& shape : shapes)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.fragment) + " at " + std::to_string(k.opacity));
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            NoEdgeNodesRenderer cpu;
            NBRef<NBNode> onGL = cropToPolygon(gl.get(), in, shape, true, k.withBackground ? background : NBRef<NBNode>(),
                                               0, 1.0f, k.opacity, false, false);
            NBRef<NBNode> onCPU = cropToPolygon(&cpu, in, shape, true, k.withBackground ? background : NBRef<NBNode>(),
                                                0, 1.0f, k.opacity, false, false);
            auto* drawing = dynamic_cast<NBGLNode*>(onGL.get());
            ASSERT_NE(drawing, nullptr);
            ASSERT_NE(drawing->GetFragment(), nullptr);
            EXPECT_EQ(std::string(drawing->GetFragment()->GetClassName()), k.fragment);
            const vxnodetest::Pixels g = vxnodetest::renderPixels(gl.get(), onGL.get(), rect);
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the crop and its edge texture draw on GL";
            const vxnodetest::Pixels p = vxnodetest::renderPixels(&cpu, onCPU.get(), rect);
            EXPECT_LE(vxnodetest::maxDifference(g, p), 1e-5f);
            float area = 0;
            for (const NBVec4f& v : p.v)
                area += v.w;
            EXPECT_GT(area, 50.0f);
        }
}

} // namespace vxnbedgenodefragment_test
