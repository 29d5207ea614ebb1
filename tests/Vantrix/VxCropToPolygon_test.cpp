// The polygon crop: the whole-pixel rectangle fast path, the anti-aliased
// bands of the edge nodes, and the rasterised band geometry that renderers
// without the edge nodes get, which must cover the same.

#include "VxAgentTestSupport.h"

#include <support/GLTestContext.h>

#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxNbEdgeMix.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace vxagenttest;

// Builds a polygon in the plane z = 0 from (x, y) pairs. Without kinds each point gets kind 0, the
// soft edge; otherwise kinds must be at least as long as points, since it is indexed without a
// check.
VxImagePolygon polygon(std::vector<std::pair<double, double>> points, std::vector<int> kinds = {})
{
    VxImagePolygon p;
    for (std::size_t i = 0; i < points.size(); ++i)
        p.append(KWVector3<double>(points[i].first, points[i].second, 0.0), kinds.empty() ? 0 : kinds[i]);
    return p;
}

// Pixels of a node over rect.
std::vector<NBVec4f> pixels(NBRenderer* r, const NBRef<NBNode>& node, NBRect rect)
{
    // Float intermediates as well as float output, so that fractions of coverage are not rounded
    // to bytes on the way.
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    EXPECT_EQ(r->RenderNode(out), 0);
    std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(rect)));
    // Without a bitmap px keeps its initial values, and the caller still gets one entry for each
    // pixel of rect. Rows are packed: pixel (x, y) sits at (y - y0) * width + x - x0.
    if (out.bitmap)
        out.bitmap->ReadTile(rect, px.data(), rect.Width());
    return px;
}

// Alpha of the crop of an opaque white plane, pixel by pixel.
std::vector<float> alphas(const NBRef<NBNode>& node, NBRect rect, NBRenderer* renderer = nullptr)
{
    // Holds the fallback renderer for the whole loop; alphas() passes on a raw pointer to it when
    // the caller names no renderer.
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    std::vector<float> a;
    for (const NBVec4f& v : pixels(renderer ? renderer : cpu.get(), node, rect))
        a.push_back(v.w);
    return a;
}

// The class name of the top node tells which path was taken. The fast path needs whole-number
// corners and a rectangle: a shift of 0.5 in x alone, or a missing fourth corner, brings back the
// edge node.
TEST(VxCropToPolygon, WholePixelRectanglesArePlainCrops)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    struct Case {
        VxImagePolygon p;
        const char* top;
    } cases[] = {
        {polygon({{1, 2}, {1, 6}, {5, 6}, {5, 2}}), "NBCrop"},
        {polygon({{1, 2}, {5, 2}, {5, 6}, {1, 6}}), "NBCrop"}, // the other winding
        {polygon({{1.5, 2}, {1.5, 6}, {5.5, 6}, {5.5, 2}}), "VxNbEdge"},
        {polygon({{1, 2}, {1, 6}, {5, 6}}), "VxNbEdge"},
    };
    for (const Case& c : cases) {
        // A null renderer does not stop the crop from using edge nodes, as the expected VxNbEdge
        // shows.
        NBRef<NBNode> n = cropToPolygon(nullptr, in, c.p, true, false, false);
        EXPECT_EQ(std::string(n->GetClassName()), c.top) << polygonText(c.p);
    }
}

TEST(VxCropToPolygon, SoftEdgesRampAcrossABandHardEdgesCutByCentres)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    // A half-pixel offset square: edge pixels centred on the edge are half
    // covered, corners a quarter; the band (0.85 each side) stops short of
    // the next pixel centre.
    auto a = alphas(cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 3.5}, {3.5, 3.5}, {3.5, 0.5}}), true,
                                  false, false),
                    NBRectMake4i(-1, -1, 5, 5));
    for (int y = -1; y < 5; ++y)
        for (int x = -1; x < 5; ++x) {
            // Coverage along one axis for edges at 0.5 and 3.5: pixel 0 has its centre on the edge
            // and gives 0.5, pixels 1 and 2 give 1, pixels -1 and 4 give 0. Multiplying the two
            // axes gives 0.5 * 0.5 = 0.25 at a corner.
            auto along = [](int v) { return v < 0 || v > 3 ? 0.0f : (v == 0 || v == 3 ? 0.5f : 1.0f); };
            EXPECT_NEAR(a[static_cast<std::size_t>((y + 1) * 6 + x + 1)], along(x) * along(y), 0.01) << x << "," << y;
        }
    // Hard edges keep or drop whole pixels by their centres; so does every
    // edge without the edge flag.
    const std::vector<float> hard = {1, 1, 0, 1, 1, 0, 1, 1, 0};
    // The limits 2.4 and 2.6 lie on either side of the centre 2.5: column 2 is dropped and row 2
    // is kept, which makes each row of the expected list 1, 1, 0. Soft edges would give fractions
    // there.
    const VxImagePolygon box = polygon({{-0.5, -0.5}, {-0.5, 2.6}, {2.4, 2.6}, {2.4, -0.5}});
    // Kinds 1 and 2 both cut hard even with the edge flag set; the plain box below has kind 0 and
    // gets the same result from the cleared flag.
    const VxImagePolygon hardBox = polygon({{-0.5, -0.5}, {-0.5, 2.6}, {2.4, 2.6}, {2.4, -0.5}}, {1, 2, 1, 2});
    EXPECT_EQ(alphas(cropToPolygon(nullptr, in, hardBox, true, false, false), NBRectMake4i(0, 0, 3, 3)), hard);
    EXPECT_EQ(alphas(cropToPolygon(nullptr, in, box, false, false, false), NBRectMake4i(0, 0, 3, 3)), hard);
}

// One polygon runs out and back along a diagonal, the other has three points on a line. Soft edges
// are asked for, yet no half-covered band may remain along either line.
TEST(VxCropToPolygon, ZeroAreaCoversNothing)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    for (const VxImagePolygon& p : {polygon({{0, 0}, {4, 4}, {0, 0}}), polygon({{1, 1}, {3, 1}, {5, 1}})}) {
        const auto a = alphas(cropToPolygon(nullptr, in, p, true, false, false), NBRectMake4i(-2, -2, 7, 7));
        for (float v : a)
            EXPECT_EQ(v, 0.0f) << polygonText(p);
    }
}

TEST(VxCropToPolygon, PreservingOpacityOverNothingLeavesNothing)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    NBRef<NBNode> n = cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 2.5}, {2.5, 2.5}}), true, false, true);
    float p[4];
    // The triangle has an area of 2, so the blank pixels below are not for want of coverage: the
    // node's first parameter is already 0.
    n->GetParameter(0, p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(alphas(n, NBRectMake4i(0, 0, 3, 3)), std::vector<float>(9, 0.0f));
}

TEST(VxCropToPolygon, ReplacingTheBackgroundMixesByCoverage)
{
    NBRef<NBNode> in(new NBSolidColor(1, 0, 0, 1));
    NBRef<NBNode> bg(new NBSolidColor(0, 0, 1, 1));
    NBRef<NBNode> n = cropToPolygon(nullptr, in, polygon({{0.5, 0.5}, {0.5, 3.5}, {3.5, 3.5}, {3.5, 0.5}}), true,
                                    bg, 48, 1.0f, 0.5, false, false);
    EXPECT_EQ(std::string(n->GetClassName()), "VxNbEdgeMix");
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    const auto px = pixels(cpu.get(), n, NBRectMake4i(0, 0, 5, 5));
    // Inside: half the layer over the background; on an edge, a quarter;
    // outside, the background alone.
    const struct {
        int x, y;
        float red;
    } cases[] = {{2, 2, 0.5f}, {0, 2, 0.25f}, {4, 2, 0.0f}};
    for (const auto& c : cases) {
        const NBVec4f& v = px[static_cast<std::size_t>(c.y * 5 + c.x)];
        EXPECT_NEAR(v.x, c.red, 0.01) << c.x << "," << c.y;
        // Red and blue add up to 1 because the layer enters by coverage times opacity and the
        // background fills the rest: on the edge 0.5 * 0.5 = 0.25 red and 0.75 blue. Both are
        // opaque, so alpha stays 1 everywhere.
        EXPECT_NEAR(v.z, 1.0f - c.red, 0.01) << c.x << "," << c.y;
        EXPECT_NEAR(v.w, 1.0f, 1e-5) << c.x << "," << c.y;
    }
}

// Crops whose coverage the two paths must agree on.
struct CoverageCase {
    const char* name;
    VxImagePolygon p;
    bool edgeFlag;
    double opacity;
};

std::vector<CoverageCase> coverageCases()
{
    std::vector<std::pair<double, double>> rotated;
    // 0.5236 radians is 30 degrees. An 18 by 12 rectangle is turned about (16.3, 12.7), so its
    // first corner (-9, -6) lands near (11.5, 3.0) and its edges cross the pixels at many
    // different fractions.
    const double c = std::cos(0.5236), s = std::sin(0.5236);
    for (auto [x, y] : {std::pair{-9.0, -6.0}, {9.0, -6.0}, {9.0, 6.0}, {-9.0, 6.0}})
        rotated.push_back({16.3 + c * x - s * y, 12.7 + s * x + c * y});
    return {
        {"half-pixel square", polygon({{2.5, 2.5}, {2.5, 20.5}, {25.5, 20.5}, {25.5, 2.5}}), true, 1.0},
        {"rotated 30 degrees", polygon(rotated), true, 1.0},
        {"rotated, counter-clockwise", polygon({rotated[3], rotated[2], rotated[1], rotated[0]}), true, 1.0},
        {"triangle", polygon({{2.2, 3.1}, {29.4, 10.6}, {8.7, 23.9}}), true, 1.0},
        {"soft meets hard", polygon({{3.3, 2.6}, {27.1, 4.2}, {24.8, 21.5}, {5.2, 19.9}}, {0, 2, 0, 1}), true, 1.0},
        {"no edge flag", polygon(rotated), false, 1.0},
        {"half opacity", polygon({{4.4, 3.2}, {28.6, 8.1}, {12.9, 22.3}}), true, 0.5},
    };
}

// A renderer that does not render the edge nodes, replaying drawing nodes
// on the processor.
class NoEdgeNodesRenderer : public NBCPURenderer {
public:
    // This answer alone steers cropToPolygon to the band geometry; the rendering itself is still
    // that of NBCPURenderer, so the comparison needs no GL context.
    bool SupportsEdgeNodes() const override { return false; }
};

// Builds each crop twice, once for a renderer with edge nodes and once for the given one, renders
// each with the renderer it was built for, and compares alpha pixel by pixel. The given renderer
// must report no edge nodes, or the class name check stops the test.
void expectSameCoverage(NBRenderer* rasterizing, const char* rasterName)
{
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    // The polygons lie within 2.2 to 29.4 in x and 2.5 to 23.9 in y, so their soft bands fit
    // inside this rectangle with empty pixels around them.
    const NBRect rect = NBRectMake4i(-2, -2, 34, 28);
    for (const CoverageCase& c : coverageCases()) {
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        NBRef<NBNode> edge = cropToPolygon(cpu.get(), in, c.p, c.edgeFlag, NBRef<NBNode>(), 0, 1.0f, c.opacity,
                                           false, false);
        NBRef<NBNode> raster = cropToPolygon(rasterizing, in, c.p, c.edgeFlag, NBRef<NBNode>(), 0, 1.0f, c.opacity,
                                             false, false);
        // Without these two checks both crops could come from the same path and agree trivially.
        ASSERT_EQ(std::string(edge->GetClassName()), "VxNbEdge") << c.name;
        ASSERT_EQ(std::string(raster->GetClassName()), rasterName) << c.name;
        const auto a = alphas(edge, rect, cpu.get());
        const auto b = alphas(raster, rect, rasterizing);
        double area = 0.0;
        int far = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            area += a[i];
            // Within two pixels of a corner the nodes cut with a corner line
            // and the bands with a miter or caps: close, not equal.
            const double px = int(i) % rect.Width() + rect.x0 + 0.5, py = int(i) / rect.Width() + rect.y0 + 0.5;
            // Distances are taken from the pixel centre to each polygon point; one point nearer
            // than 2 is enough to relax the limit.
            bool corner = false;
            for (int k = 0; k < c.p.size(); ++k)
                corner = corner || std::hypot(c.p.pos()[k].x - px, c.p.pos()[k].y - py) < 2.0;
            // Two limits work together away from corners: no pixel may differ by more than 0.04,
            // and at most 6 per crop may differ by more than two steps of 255, about 0.008.
            if (!corner && std::fabs(a[i] - b[i]) > 2.0f / 255.0f)
                ++far;
            EXPECT_NEAR(a[i], b[i], corner ? 0.2 : 0.04) << c.name << " at " << (int(i) % rect.Width() + rect.x0) << ","
                                          << (int(i) / rect.Width() + rect.y0);
        }
        EXPECT_LE(far, 6) << c.name;
        // Keeps two blank images from passing as equal. The smallest sum is that of the half
        // opacity triangle, about 210 pixels of area and so about 105.
        EXPECT_GT(area, 50.0) << c.name;
    }
}

TEST(VxCropToPolygon, RasterisedBandsCoverAsTheEdgeNodes)
{
    NBRef<NBRenderer> raster = NBMakeRef<NoEdgeNodesRenderer>();
    expectSameCoverage(raster.get(), "NBGLNode");
}

class VxCropToPolygonGL : public plexa::test::GLContextTest {};

TEST_F(VxCropToPolygonGL, GLRendererRasterisesWithTheSameCoverage)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // The comparison rests on these two answers: they send the two renderers down different paths.
    EXPECT_FALSE(gl->SupportsEdgeNodes());
    EXPECT_TRUE(NBMakeRef<NBCPURenderer>()->SupportsEdgeNodes());
    expectSameCoverage(gl.get(), "NBGLNode");
}

// Looks at the nodes that are built, without rendering them, so a wrong fragment shows up even
// where the pixels would happen to agree.
TEST(VxCropToPolygon, RasterizerRecordsTheCoverageFragment)
{
    NoEdgeNodesRenderer r;
    NBRef<NBNode> in(new NBSolidColor(1, 1, 1, 1));
    NBRef<NBNode> bg(new NBSolidColor(0, 0, 1, 1));
    const VxImagePolygon p = polygon({{0.5, 0.5}, {0.5, 3.5}, {3.5, 2.5}});
    struct Case {
        NBRef<NBNode> background;
        int mode;
        double opacity;
        const char* fragment;
        // The fragment's expected first parameter. It equals the opacity with no background and
        // with mode 0; mode 2 gives 1 for the same opacity of 0.5.
        float parameter;
    } cases[] = {
        {NBRef<NBNode>(), 0, 0.25, "VxNbEdgeNodeFragment", 0.25f},
        {bg, 0, 0.5, "VxNbEdgeMix", 0.5f},
        {bg, 2, 0.5, "VxNbEdgeMix", 1.0f},
    };
    for (const Case& c : cases) {
        NBRef<NBNode> n = cropToPolygon(&r, in, p, true, c.background, c.mode, 1.0f, c.opacity, false, false);
        // Borrowed from n, so it must not outlive this pass of the loop.
        auto* g = dynamic_cast<NBGLNode*>(n.get());
        ASSERT_NE(g, nullptr);
        ASSERT_NE(g->GetFragment(), nullptr);
        EXPECT_EQ(std::string(g->GetFragment()->GetClassName()), c.fragment);
        ASSERT_NE(g->GetXFormFragment(), nullptr);
        EXPECT_EQ(std::string(g->GetXFormFragment()->GetClassName()), "VxNbEdgeNodeWithXFormFragment");
        EXPECT_TRUE(g->IsInplaceBlending());
        // Compared by address: the source goes in as it is, with no node wrapped around it.
        EXPECT_EQ(g->GetInput(0), in.get());
        EXPECT_EQ(std::string(g->GetInput(1)->GetClassName()), "NBBitmapLoader") << "the float kernel image";
        float v[4];
        g->GetFragment()->GetParameter(0, v);
        EXPECT_EQ(v[0], c.parameter);
    }
}

} // namespace
