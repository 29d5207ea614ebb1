// The polygon crop: the whole-pixel rectangle fast path and the exact-area
// coverage of every other polygon.

#include "VxAgentTestSupport.h"

#include <Vantrix/VxCropToPolygon.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vxagenttest;

VxImagePolygon polygon(std::vector<std::pair<double, double>> points, std::vector<int> kinds = {})
{
    VxImagePolygon p;
    for (std::size_t i = 0; i < points.size(); ++i)
        p.append(KWVector3<double>(points[i].first, points[i].second, 0.0), kinds.empty() ? 0 : kinds[i]);
    return p;
}

// Alpha of the crop of an opaque white plane, pixel by pixel.
std::vector<float> alphas(const NBRef<NBNode>& node, NBRect rect)
{
    NBRef<NBRenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    EXPECT_EQ(r->RenderNode(out), 0);
    std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(rect)));
    if (out.bitmap)
        out.bitmap->ReadTile(rect, px.data(), rect.Width());
    std::vector<float> a;
    for (const NBVec4f& v : px)
        a.push_back(v.w);
    return a;
}

TEST(VxCropToPolygon, WholePixelRectanglesArePlainCrops)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    struct Case {
        VxImagePolygon p;
        const char* top;
    } cases[] = {
        {polygon({{1, 2}, {1, 6}, {5, 6}, {5, 2}}), "NBCrop"},
        {polygon({{1, 2}, {5, 2}, {5, 6}, {1, 6}}), "NBCrop"}, // the other winding
        {polygon({{1.5, 2}, {1.5, 6}, {5.5, 6}, {5.5, 2}}), "VxNbPolygonCoverage"},
        {polygon({{1, 2}, {1, 6}, {5, 6}}), "VxNbPolygonCoverage"},
    };
    for (const Case& c : cases) {
        NBRef<NBNode> n = cropToPolygon(nullptr, in, c.p, true, false, false);
        EXPECT_EQ(std::string(n->GetClassName()), c.top) << polygonText(c.p);
    }
}

TEST(VxCropToPolygon, CoverageIsTheExactArea)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    // A half-pixel offset square: edge pixels half covered, corners a quarter.
    auto a = alphas(cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 2.5}, {2.5, 2.5}, {2.5, 0.5}}), true,
                                  false, false),
                    NBRectMake4i(0, 0, 3, 3));
    const float want[9] = {0.25f, 0.5f, 0.25f, 0.5f, 1.0f, 0.5f, 0.25f, 0.5f, 0.25f};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[static_cast<std::size_t>(i)], want[i], 1e-6) << i;
    // The triangle (0, 0), (2, 0), (0, 2): the pixel on the diagonal half covered.
    a = alphas(cropToPolygon(nullptr, in, polygon({{0, 0}, {2, 0}, {0, 2}}), true, false, false),
               NBRectMake4i(0, 0, 2, 2));
    EXPECT_NEAR(a[0], 1.0f, 1e-6);
    EXPECT_NEAR(a[1], 0.5f, 1e-6);
    EXPECT_NEAR(a[3], 0.0f, 1e-6);
    // Hard edges keep or drop whole pixels by their centres.
    a = alphas(cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 2.5}, {2.4, 2.5}, {2.4, 0.5}}, {1, 1, 1, 1}),
                             true, false, false),
               NBRectMake4i(0, 0, 3, 3));
    EXPECT_EQ(a, std::vector<float>({1, 1, 0, 1, 1, 0, 1, 1, 0}));
    // Without the edge flag every edge is hard.
    a = alphas(cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 2.5}, {2.4, 2.5}, {2.4, 0.5}}), false, false,
                             false),
               NBRectMake4i(0, 0, 3, 3));
    EXPECT_EQ(a, std::vector<float>({1, 1, 0, 1, 1, 0, 1, 1, 0}));
}

TEST(VxCropToPolygon, PreservingOpacityOverNothingLeavesNothing)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    NBRef<NBNode> n = cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 2.5}, {2.5, 2.5}}), true, false, true);
    float p[4];
    n->GetParameter(0, p);
    EXPECT_EQ(p[0], 0.0f);
}

} // namespace
