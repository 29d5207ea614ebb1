// The coverage fragments of the rasterised polygon crop (VxNbEdgeNodeFragment
// alone, VxNbEdgeMix over a background) in their two forms: the drawing
// node's tile path on the processor, and the GLSL form the GL renderer runs
// in the drawing node's page. Then the edge mix as a node of its own: its
// regions, its parameter, its tile path and its program.

#include "VxNodeTestSupport.h"

#include <support/GLTestContext.h>

#include <Vantrix/VxCropToPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxNbEdgeMix.h>
#include <Vantrix/VxNbEdgeMixShader.h>
#include <Vantrix/VxNbEdgeNodeFragment.h>
#include <Vantrix/VxNbEdgeNodeWithXFormFragment.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBGLNode.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The points are appended in the order given, which sets the order of the corners along the
// outline. They are lifted to z = 0 because the polygon stores three coordinates.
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
    // 0.5236 radians is 30 degrees. The 22 by 14 rectangle turns about (17.3, 14.1), so its corner
    // (11, 7) lands near (23.3, 25.7). Slanted edges at fractional positions cross pixels with
    // many different coverages.
    const double c = std::cos(0.5236), s = std::sin(0.5236);
    for (auto [x, y] : {std::pair{-11.0, -7.0}, {11.0, -7.0}, {11.0, 7.0}, {-11.0, 7.0}})
        turned.push_back({17.3 + c * x - s * y, 14.1 + s * x + c * y});
    const VxImagePolygon shapes[] = {polygon(turned), polygon({{2.2, 3.1}, {31.4, 10.6}, {8.7, 27.9}})};
    struct Case {
        const char* fragment;
        bool withBackground;
        double opacity;
    };
    // The presence of a background decides which fragment the crop is expected to carry; the
    // opacity is handed to the crop separately.
    const Case cases[] = {{"VxNbEdgeNodeFragment", false, 1.0},
                          {"VxNbEdgeNodeFragment", false, 0.5},
                          {"VxNbEdgeMix", true, 0.75}};
    // Lies inside the picture's domain on all sides and around both shapes, so the edges that show
    // belong to the polygon and not to the picture.
    const NBRect rect = NBRectMake4i(-2, -2, 36, 32);
    for (const VxImagePolygon& shape : shapes)
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.fragment) + " at " + std::to_string(k.opacity));
            // The crop is built once for each renderer, because cropToPolygon takes the renderer
            // and the resulting node depends on what it supports. A node made for one is not
            // reused for the other.
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            NoEdgeNodesRenderer cpu;
            NBRef<NBNode> onGL = cropToPolygon(gl.get(), in, shape, true, k.withBackground ? background : NBRef<NBNode>(),
                                               0, 1.0f, k.opacity, false, false);
            NBRef<NBNode> onCPU = cropToPolygon(&cpu, in, shape, true, k.withBackground ? background : NBRef<NBNode>(),
                                                0, 1.0f, k.opacity, false, false);
            // Both pointers are asserted before the name is read, since a crop built in another
            // way would leave nothing to dereference. The name check then ties the pixel
            // comparison to the intended fragment.
            auto* drawing = dynamic_cast<NBGLNode*>(onGL.get());
            ASSERT_NE(drawing, nullptr);
            ASSERT_NE(drawing->GetFragment(), nullptr);
            EXPECT_EQ(std::string(drawing->GetFragment()->GetClassName()), k.fragment);
            const vxnodetest::Pixels g = vxnodetest::renderPixels(gl.get(), onGL.get(), rect);
            // Read straight after the GL render, while the statistics still describe it. A page
            // drawn by the tile path would make the comparison below meaningless.
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the crop and its edge texture draw on GL";
            const vxnodetest::Pixels p = vxnodetest::renderPixels(&cpu, onCPU.get(), rect);
            // The GPU reads the edge kernel from its 8-bit texture, the
            // processor from the float image: they agree within that rounding.
            EXPECT_LE(vxnodetest::maxDifference(g, p), 0.5f / 255 + 1e-5f);
            // Sums alpha over the page, so that two empty pictures, which agree perfectly, do not
            // pass the test.
            float area = 0;
            for (const NBVec4f& v : p.v)
                area += v.w;
            EXPECT_GT(area, 50.0f);
        }
}


// The three inputs overlap only in part: the foreground covers x 0 to 10, the coverage 5 to 15 and
// the background 20 to 30. Each term of the domain formula therefore leaves its own trace in the
// expected rectangles.
TEST(VxNbEdgeMix, RegionsFollowTheBackgroundAndTheCoveredForeground)
{
    vxnodetest::Pixels fg = vxnodetest::randomPixels(NBRectMake4i(0, 0, 10, 10), 1);
    vxnodetest::Pixels bg = vxnodetest::randomPixels(NBRectMake4i(20, 0, 30, 10), 2);
    vxnodetest::Pixels cover = vxnodetest::randomPixels(NBRectMake4i(5, 0, 15, 10), 3);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbEdgeMix> mix = NBMakeRef<VxNbEdgeMix>();
    NBRef<VxNbEdgeMixShader> shader = NBMakeRef<VxNbEdgeMixShader>();
    // Both nodes get the same inputs, so the differing answers in the table come from the classes:
    // the mix intersects and unites domains, while the shader grows the rectangle by one pixel.
    for (NBNode* n : {static_cast<NBNode*>(mix.get()), static_cast<NBNode*>(shader.get())}) {
        n->SetInput(0, vxnodetest::sourceOf(fg));
        n->SetInput(1, vxnodetest::sourceOf(bg));
        n->SetInput(2, vxnodetest::sourceOf(cover));
    }
    // D1 ∪ (D0 ∩ D2) = (20, 0, 30, 10) ∪ (5, 0, 10, 10).
    const NBRect all = NBRectMake4i(5, 0, 30, 10);
    // Wider than all the inputs in x but narrower in y, so clipping shows in one direction only.
    // Cut to the coverage (5, 0, 15, 10) it becomes (5, 2, 15, 8).
    const NBRect R = NBRectMake4i(-5, 2, 40, 8);
    const NBRect grown = NBRectMake4i(-6, 1, 41, 9);
    struct Case {
        // The flag dod selects between GetDOD and GetROI for a row. In the second row the
        // rectangle (0, 0, 7, 10) meets the coverage in (5, 0, 7, 10), and joined with the
        // background that still spans (5, 0, 30, 10). For the mix, input 0 answers for the whole
        // node, so inputs 1 and 2 add nothing.
        const char* what;
        NBNode* node;
        bool dod;
        int input;
        NBRect rect, want;
    } cases[] = {
        {"mix: DOD of input 0", mix.get(), true, 0, fg.rect, all},
        {"mix: DOD, the rectangle stands for the foreground", mix.get(), true, 0, NBRectMake4i(0, 0, 7, 10), all},
        {"mix: DOD of input 1 is null", mix.get(), true, 1, bg.rect, NBRectNull()},
        {"mix: DOD of input 2 is null", mix.get(), true, 2, cover.rect, NBRectNull()},
        {"mix: DOD of input 3", mix.get(), true, 3, fg.rect, NBRectNull()},
        {"mix: ROI of input 0 within the coverage", mix.get(), false, 0, R, NBRectMake4i(5, 2, 15, 8)},
        {"mix: ROI of input 1 is the rectangle", mix.get(), false, 1, R, R},
        {"mix: ROI of input 2 is the rectangle", mix.get(), false, 2, R, R},
        {"mix: ROI of input -1", mix.get(), false, -1, R, NBRectNull()},
        {"shader: DOD of input 0 grows by one", shader.get(), true, 0, R, grown},
        {"shader: DOD of input 2 grows by one", shader.get(), true, 2, R, grown},
        {"shader: DOD of input 3", shader.get(), true, 3, R, NBRectNull()},
        {"shader: ROI of input 1 grows by one", shader.get(), false, 1, R, grown},
        {"shader: ROI of input 3", shader.get(), false, 3, R, NBRectNull()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dod ? c.node->GetDOD(r.get(), c.input, c.rect) : c.node->GetROI(r.get(), c.input, c.rect), c.want)
            << c.what;
    // Asking through the renderer gives the same rectangle as the row for input 0. The union is a
    // bounding box, so it includes the gap from x = 10 to 20 that no input fills.
    EXPECT_EQ(r->GetDOD(mix.get()), all);

    // A coverage without a domain leaves the background's domain.
    NBRef<VxNbEdgeMix> bare = NBMakeRef<VxNbEdgeMix>();
    // Input 2 stays unset. The foreground then meets an empty coverage, the intersection vanishes
    // and only the background is left.
    bare->SetInput(0, vxnodetest::sourceOf(fg));
    bare->SetInput(1, vxnodetest::sourceOf(bg));
    EXPECT_EQ(r->GetDOD(bare.get()), bg.rect);
}

TEST(VxNbEdgeMix, ParameterZeroIsKeptAsGivenAndAnswersItsIndexOnly)
{
    NBRef<VxNbEdgeMix> mix = NBMakeRef<VxNbEdgeMix>();
    // Filled with 9 beforehand, so a getter that answered 0 without writing would be noticed.
    float v[4] = {9, 9, 9, 9};
    ASSERT_EQ(mix->GetParameter(0, v), 0);
    EXPECT_EQ(v[0], 1.0f) << "full coverage until set";
    // The rows run in order and each builds on the value left by the one before. Row three passes
    // -0.0, which equals 0.0, and counts as unchanged. NaN is unequal even to itself, so setting
    // it twice answers 1 both times. That pins the comparison to float values and not to bit
    // patterns.
    struct Case {
        int index;
        float x, y, z, w;
        int want;
    } cases[] = {
        {0, 0.5f, 0.25f, 0.0f, 1.0f, 1}, {0, 0.5f, 0.25f, 0.0f, 1.0f, 0}, {0, 0.5f, 0.25f, -0.0f, 1.0f, 0},
        {0, NAN, 0.25f, 0.0f, 1.0f, 1},   {0, NAN, 0.25f, 0.0f, 1.0f, 1},   {1, 1, 1, 1, 1, -1},
        {-1, 1, 1, 1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mix->SetParameter(c.index, c.x, c.y, c.z, c.w), c.want) << c.index << " " << c.x;
    // Four different values, each exact in float, show that no lane is copied over another, unlike
    // the edge fragment below, which stores x in all four lanes.
    mix->SetParameter(0, 0.75f, 0.5f, 0.25f, 0.125f);
    ASSERT_EQ(mix->GetParameter(0, v), 0);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(mix->GetParameter(1, v), -1);
    EXPECT_EQ(mix->BindTexture(nullptr, 3), -1);
    vxnodetest::expectProgramText(*mix);
}

// Runs the same check on the mix and on the shader class, whose region answers differ although
// their pixels follow one formula.
TEST(VxNbEdgeMix, TilePathMixesByTheCoveragesFirstChannel)
{
    const NBRect rect = NBRectMake4i(0, 0, 12, 9);
    vxnodetest::Pixels fg = vxnodetest::randomPixels(rect, 5), bg = vxnodetest::randomPixels(rect, 6),
                       cover = vxnodetest::randomPixels(rect, 7);
    for (const char* kind : {"VxNbEdgeMix", "VxNbEdgeMixShader"}) {
        // The explicit conversion gives both branches the common type NBRef<VxNbEdgeMixShader>,
        // which the conditional expression needs.
        NBRef<VxNbEdgeMixShader> node = std::string(kind) == "VxNbEdgeMix"
                                            ? NBRef<VxNbEdgeMixShader>(NBMakeRef<VxNbEdgeMix>())
                                            : NBMakeRef<VxNbEdgeMixShader>();
        node->SetInput(0, vxnodetest::sourceOf(fg));
        node->SetInput(1, vxnodetest::sourceOf(bg));
        node->SetInput(2, vxnodetest::sourceOf(cover));
        node->SetParameter(0, 0.8f, 0, 0, 0);
        const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(node.get(), rect);
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x) {
                // Only the first channel of the coverage counts, scaled by parameter 0's x. A
                // coverage of 0.5 gives w = 0.4, and a foreground of 1 over a background of 0.2
                // gives 0.2 + 0.8 * 0.4 = 0.52. At w = 0 the background is left, at w = 1 the
                // foreground.
                const float w = cover.at(x, y).x * 0.8f;
                const NBVec4f a = fg.at(x, y), b = bg.at(x, y), o = out.at(x, y);
                ASSERT_NEAR(o.x, b.x + (a.x - b.x) * w, 1e-6f) << kind << " " << x << ", " << y;
                ASSERT_NEAR(o.z, b.z + (a.z - b.z) * w, 1e-6f) << kind << " " << x << ", " << y;
                ASSERT_NEAR(o.w, b.w + (a.w - b.w) * w, 1e-6f) << kind << " " << x << ", " << y;
            }
    }
}

TEST(VxNbEdgeMix, CoverageBeyondTheForegroundCutsTheBackground)
{
    // Foreground on x < 4 only, background and coverage everywhere: beyond
    // the foreground the coverage takes the background away.
    vxnodetest::Pixels fg = vxnodetest::randomPixels(NBRectMake4i(0, 0, 4, 3), 11);
    vxnodetest::Pixels bg = vxnodetest::randomPixels(NBRectMake4i(0, 0, 8, 3), 12);
    vxnodetest::Pixels cover = vxnodetest::randomPixels(NBRectMake4i(0, 0, 8, 3), 13);
    NBRef<VxNbEdgeMix> mix = NBMakeRef<VxNbEdgeMix>();
    mix->SetInput(0, vxnodetest::sourceOf(fg));
    mix->SetInput(1, vxnodetest::sourceOf(bg));
    mix->SetInput(2, vxnodetest::sourceOf(cover));
    const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(mix.get(), bg.rect);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) {
            // Past column 3 the foreground reads as transparent, and the formula reduces to b * (1
            // - w): a background alpha of 0.8 under a coverage of 0.25 becomes 0.6.
            const NBVec4f a = x < 4 ? fg.at(x, y) : NBVec4f{}, b = bg.at(x, y);
            // Parameter 0 is not set in this test, so its initial value of 1 applies and the
            // coverage enters unscaled.
            const float w = cover.at(x, y).x;
            ASSERT_NEAR(out.at(x, y).w, b.w + (a.w - b.w) * w, 1e-6f) << x << ", " << y;
        }
}

TEST_F(VxNbEdgeNodeFragmentGL, TheEdgeMixProgramMatchesItsTilePath)
{
    const NBRect rect = NBRectMake4i(0, 0, 48, 40);
    // The coverage ends inside the page, so the program also has to read zero beyond an input's
    // edge, where the background must come through unchanged.
    vxnodetest::Pixels fg = vxnodetest::randomPixels(rect, 8), bg = vxnodetest::randomPixels(rect, 9),
                       cover = vxnodetest::randomPixels(NBRectMake4i(6, 4, 40, 36), 10);
    NBRef<VxNbEdgeMix> node = NBMakeRef<VxNbEdgeMix>();
    node->SetInput(0, vxnodetest::sourceOf(fg));
    node->SetInput(1, vxnodetest::sourceOf(bg));
    node->SetInput(2, vxnodetest::sourceOf(cover));
    node->SetParameter(0, 0.7f, 0, 0, 0);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // The limit below, 1e-5, is far finer than an 8-bit step, so the page has to hold floats.
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const vxnodetest::Pixels gpu = vxnodetest::renderPixels(gl.get(), node.get(), rect);
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the mix runs its program on GL";
    const vxnodetest::Pixels cpu = vxnodetest::renderPixelsCPU(node.get(), rect);
    EXPECT_LT(vxnodetest::maxDifference(gpu, cpu), 1e-5f);
}

// Two stages share one node: the parameter rows leave 0.6 as the opacity, and the tile path check
// at the end relies on that value. Changing the table changes the expected pixels.
TEST(VxNbEdgeNodeFragment, AsANodeItMultipliesTheImageByTheFalloffAndItsStoredOpacity)
{
    NBRef<VxNbEdgeNodeFragment> node = NBMakeRef<VxNbEdgeNodeFragment>();
    // Parameter 0 is stored as (x, x, x, x); the caller's values are answered.
    struct Case {
        int index;
        float x, y, z, w;
        int want;
    } cases[] = {
        {0, 0.5f, 0.25f, 0.0f, 1.0f, 1},
        {0, 0.5f, 0.75f, 3.0f, -1.0f, 0}, // the same stored form
        {0, 0.6f, 0.75f, 3.0f, -1.0f, 1},
        {1, 1, 1, 1, 1, -1},
    };
    // The second row has the same x as the first and answers 0 although y, z and w differ. The
    // third changes x, so its four values are the ones read back below.
    for (const Case& c : cases)
        EXPECT_EQ(node->SetParameter(c.index, c.x, c.y, c.z, c.w), c.want) << c.index << " " << c.x;
    float v[4];
    ASSERT_EQ(node->GetParameter(0, v), 0);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.6f, 0.75f, 3.0f, -1.0f}));

    // Regions: input 0 the rectangle, input 1 grown by one.
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // The image is read at the output pixel, so its rectangle passes through, while the falloff
    // gets one pixel more on each side. Input indices outside 0 and 1 give the null rectangle.
    const NBRect R = NBRectMake4i(-5, 2, 40, 8), grown = NBRectMake4i(-6, 1, 41, 9);
    EXPECT_EQ(node->GetDOD(r.get(), 0, R), R);
    EXPECT_EQ(node->GetROI(r.get(), 0, R), R);
    EXPECT_EQ(node->GetDOD(r.get(), 1, R), grown);
    EXPECT_EQ(node->GetROI(r.get(), 1, R), grown);
    EXPECT_EQ(node->GetROI(r.get(), 2, R), NBRectNull());
    EXPECT_EQ(node->GetDOD(r.get(), -1, R), NBRectNull());

    // Tile path: in0 × in1 × 0.6 in every channel.
    const NBRect rect = NBRectMake4i(0, 0, 12, 9);
    vxnodetest::Pixels image = vxnodetest::randomPixels(rect, 21), falloff = vxnodetest::randomPixels(rect, 22);
    node->SetInput(0, vxnodetest::sourceOf(image));
    node->SetInput(1, vxnodetest::sourceOf(falloff));
    const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(node.get(), rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const NBVec4f a = image.at(x, y), e = falloff.at(x, y), o = out.at(x, y);
            // Each channel is multiplied by the same channel of the falloff, unlike the edge mix,
            // which takes its weight from the first channel alone. With 0.5 in the image and 0.4
            // in the falloff the result is 0.5 * 0.4 * 0.6 = 0.12.
            ASSERT_NEAR(o.x, a.x * e.x * 0.6f, 1e-6f) << x << ", " << y;
            ASSERT_NEAR(o.y, a.y * e.y * 0.6f, 1e-6f) << x << ", " << y;
            ASSERT_NEAR(o.w, a.w * e.w * 0.6f, 1e-6f) << x << ", " << y;
        }
    vxnodetest::expectProgramText(*node);
}

TEST_F(VxNbEdgeNodeFragmentGL, TheEdgeFragmentProgramMatchesItsTilePath)
{
    const NBRect rect = NBRectMake4i(0, 0, 48, 40);
    // The falloff is smaller than the page. Beyond it the product is zero in every channel, and
    // both paths have to agree on that border.
    vxnodetest::Pixels image = vxnodetest::randomPixels(rect, 23),
                       falloff = vxnodetest::randomPixels(NBRectMake4i(6, 4, 40, 36), 24);
    NBRef<VxNbEdgeNodeFragment> node = NBMakeRef<VxNbEdgeNodeFragment>();
    node->SetInput(0, vxnodetest::sourceOf(image));
    node->SetInput(1, vxnodetest::sourceOf(falloff));
    node->SetParameter(0, 0.7f, 0, 0, 0);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const vxnodetest::Pixels gpu = vxnodetest::renderPixels(gl.get(), node.get(), rect);
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the fragment runs its program on GL";
    const vxnodetest::Pixels cpu = vxnodetest::renderPixelsCPU(node.get(), rect);
    EXPECT_LT(vxnodetest::maxDifference(gpu, cpu), 1e-5f);
}

// Reads the bit pattern of a float. A mask with all bits set is a NaN, which compares unequal to
// itself, so the masks below can only be checked as integers. Copying the bytes avoids reading a
// float through a pointer of another type.
std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Follows one node through its life: the block as constructed, the change flag through GetOutput
// and SetParameter, then the regions. The order matters, since each flag check depends on the
// calls before it.
TEST(VxNbEdgeNodeWithXFormFragment, SlotsChangeFlagAndTheMatrixKeptTheIdentity)
{
    NBRef<VxNbEdgeNodeWithXFormFragment> node = NBMakeRef<VxNbEdgeNodeWithXFormFragment>();
    const float big = std::numeric_limits<float>::max();
    const NBVec4f identity[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Slots 1 to 4 are the rows in use and slots 5 to 8 a separate identity. Both start equal, so
    // the node leaves positions where they are until its rows are made otherwise.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vxnodetest::px(node->BlockSlot(1 + i)), vxnodetest::px(identity[i])) << "row " << i;
        EXPECT_EQ(vxnodetest::px(node->BlockSlot(5 + i)), vxnodetest::px(identity[i])) << "identity row " << i;
    }
    // Lane masks (x, y, z) and (x, y, w): all bits set in those lanes.
    const NBVec4f xyz = node->BlockSlot(9), xyw = node->BlockSlot(10);
    EXPECT_EQ(std::vector<std::uint32_t>({bitsOf(xyz.x), bitsOf(xyz.y), bitsOf(xyz.z), bitsOf(xyz.w)}),
              (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u}));
    EXPECT_EQ(std::vector<std::uint32_t>({bitsOf(xyw.x), bitsOf(xyw.y), bitsOf(xyw.z), bitsOf(xyw.w)}),
              (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}));
    EXPECT_EQ(node->BlockSlot(11).x, 1.0002443f);
    EXPECT_EQ(node->BlockSlot(11).w, 1.0002443f);
    EXPECT_EQ(node->BlockSlot(12).x, big);
    EXPECT_EQ(node->BlockSlot(12).y, big);
    EXPECT_EQ(node->BlockSlot(13).x, -big);
    EXPECT_EQ(node->BlockSlot(13).y, -big);
    EXPECT_EQ(vxnodetest::px(node->BlockSlot(14)), vxnodetest::px(NBVec4f{2, 2, 0, 0}));

    // Made with the flag set; GetOutput makes the rows again (the identity)
    // and clears it; a changed parameter sets it again, an unchanged one not.
    EXPECT_TRUE(node->MatrixChanged());
    EXPECT_EQ(node->GetOutput(nullptr), node.get());
    EXPECT_FALSE(node->MatrixChanged());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vxnodetest::px(node->BlockSlot(1 + i)), vxnodetest::px(identity[i])) << "row " << i;
    // The parameter is the opacity, not part of the matrix, yet changing it raises the flag too.
    EXPECT_EQ(node->SetParameter(0, 0.5f, 0.25f, 0.125f, 2.0f), 1);
    EXPECT_TRUE(node->MatrixChanged());
    // Clears the flag again. Without this call the check after the next SetParameter could not
    // tell an untouched flag from one raised before.
    node->GetOutput(nullptr);
    EXPECT_EQ(node->SetParameter(0, 0.5f, 9.0f, 9.0f, 9.0f), 0) << "the same stored form (x, x, x, x)";
    EXPECT_FALSE(node->MatrixChanged());
    EXPECT_EQ(vxnodetest::px(node->BlockSlot(0)), vxnodetest::px(NBVec4f{0.5f, 0.5f, 0.5f, 0.5f}));
    // Slot 15 still holds the values of the call that changed something. The later call with 9 in
    // y, z and w answered 0 and left no trace, neither here nor in GetParameter.
    EXPECT_EQ(vxnodetest::px(node->BlockSlot(15)), vxnodetest::px(NBVec4f{0.5f, 0.25f, 0.125f, 2.0f}))
        << "the caller's values in slot 15";
    float v[4];
    ASSERT_EQ(node->GetParameter(0, v), 0);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 2.0f}));
    EXPECT_EQ(node->SetParameter(1, 1, 1, 1, 1), -1);

    // Regions: the falloff one pixel wider; the image through the matrix.
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    const NBRect R = NBRectMake4i(-5, 2, 40, 8), grown = NBRectMake4i(-6, 1, 41, 9);
    EXPECT_EQ(node->GetDOD(r.get(), 1, R), grown);
    EXPECT_EQ(node->GetROI(r.get(), 1, R), grown);
    EXPECT_EQ(node->GetDOD(r.get(), 2, R), NBRectNull());
    EXPECT_EQ(node->GetROI(r.get(), -1, R), NBRectNull());
    // The image's rectangle goes through the matrix, so it is bounded from both sides instead of
    // being compared exactly.
    const NBRect dod0 = node->GetDOD(r.get(), 0, R), roi0 = node->GetROI(r.get(), 0, R);
    // An intersection equal to one operand means that operand lies inside the other. The first two
    // checks thus set a lower bound, and the last two an upper bound of R widened by three pixels
    // on each side, (-8, -1, 43, 11).
    EXPECT_EQ(NBRectIntersection(dod0, grown), grown) << "at least the rectangle grown by one";
    EXPECT_EQ(NBRectIntersection(roi0, grown), grown) << "at least the rectangle grown by one";
    EXPECT_EQ(NBRectIntersection(dod0, NBRectMake4i(-8, -1, 43, 11)), dod0) << "and no more than half a pixel on";
    EXPECT_EQ(NBRectIntersection(roi0, NBRectMake4i(-8, -1, 43, 11)), roi0) << "and no more than half a pixel on";
}

// The matrix is left at the identity, so the projected position is the pixel itself and the
// expected values are those of the plain edge fragment.
TEST(VxNbEdgeNodeWithXFormFragment, TilePathReadsTheImageAtTheProjectedPosition)
{
    const NBRect rect = NBRectMake4i(0, 0, 12, 9);
    vxnodetest::Pixels image = vxnodetest::randomPixels(rect, 25), falloff = vxnodetest::randomPixels(rect, 26);
    NBRef<VxNbEdgeNodeWithXFormFragment> node = NBMakeRef<VxNbEdgeNodeWithXFormFragment>();
    node->SetInput(0, vxnodetest::sourceOf(image));
    node->SetInput(1, vxnodetest::sourceOf(falloff));
    node->SetParameter(0, 0.6f, 0, 0, 0);
    const vxnodetest::Pixels out = vxnodetest::renderPixelsCPU(node.get(), rect);
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const NBVec4f a = image.at(x, y), e = falloff.at(x, y), o = out.at(x, y);
            // The limit is ten times that of the plain fragment's test, because the read position
            // passes through the matrix here before the image is sampled.
            ASSERT_NEAR(o.x, a.x * e.x * 0.6f, 1e-5f) << x << ", " << y;
            ASSERT_NEAR(o.w, a.w * e.w * 0.6f, 1e-5f) << x << ", " << y;
        }
    vxnodetest::expectProgramText(*node);
}

TEST_F(VxNbEdgeNodeFragmentGL, TheTransformFragmentProgramMatchesItsTilePath)
{
    const NBRect rect = NBRectMake4i(0, 0, 48, 40);
    // As in the plain fragment's test, the falloff stops inside the page, so the comparison covers
    // its border and the zero area beyond.
    vxnodetest::Pixels image = vxnodetest::randomPixels(rect, 27),
                       falloff = vxnodetest::randomPixels(NBRectMake4i(6, 4, 40, 36), 28);
    NBRef<VxNbEdgeNodeWithXFormFragment> node = NBMakeRef<VxNbEdgeNodeWithXFormFragment>();
    node->SetInput(0, vxnodetest::sourceOf(image));
    node->SetInput(1, vxnodetest::sourceOf(falloff));
    node->SetParameter(0, 0.7f, 0, 0, 0);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const vxnodetest::Pixels gpu = vxnodetest::renderPixels(gl.get(), node.get(), rect);
    // Has to hold before the pixel comparison means anything: only a page drawn by the program
    // tests the GLSL form of the projection.
    EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << "the fragment runs its program on GL";
    const vxnodetest::Pixels cpu = vxnodetest::renderPixelsCPU(node.get(), rect);
    EXPECT_LT(vxnodetest::maxDifference(gpu, cpu), 1e-5f);
}

} // namespace vxnbedgenodefragment_test
