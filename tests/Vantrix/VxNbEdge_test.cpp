// The edge nodes: tile classification, soft bands, opacity, regions.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxNbEdge.h>
#include <Vantrix/VxNbEdgeMask.h>

#include <gtest/gtest.h>

namespace {

using namespace vxnodetest;

// Each vector (a, b, c) is one line, and the side where a·x + b·y + c is positive is kept: {1, 0,
// -10} keeps x > 10.
NBRef<NBArray<NBVec3f>> edgeLinesOf(std::initializer_list<NBVec3f> l)
{
    return NBMakeRef<NBArray<NBVec3f>>(std::vector<NBVec3f>(l));
}

// x > 10, y < 50, x < 50, y > 10: the sides in order around the square.
NBRef<NBArray<NBVec3f>> edgeSquare() { return edgeLinesOf({{1, 0, -10}, {0, -1, 50}, {-1, 0, 50}, {0, 1, -10}}); }

// One width for each line, so n has to match the number of lines given to the node.
NBRef<NBArray<float>> edgeWidths(float w, int n) { return NBMakeRef<NBArray<float>>(std::vector<float>(n, w)); }

TEST(VxNbEdge, HardSquareKeepsTheInputInsideOnly)
{
    // No widths and no filter are set, so the edges are hard and a pixel is either the input
    // unchanged or exactly 0. That is why the comparison needs no tolerance.
    Pixels in = randomPixels(NBRectMake4i(0, 0, 128, 96), 7);
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    e->setLines(*edgeSquare());
    e->SetInput(0, sourceOf(in));
    const Pixels out = renderPixelsCPU(e.get(), in.rect);
    for (int y = 0; y < 96; y += 3)
        for (int x = 0; x < 128; x += 3) {
            // Pixel centres decide: pixel 10 has its centre at 10.5 and is inside x > 10, and
            // pixel 49 at 49.5 is the last one inside x < 50.
            const bool inside = x >= 10 && x < 50 && y >= 10 && y < 50;
            EXPECT_EQ(out.at(x, y).w, inside ? in.at(x, y).w : 0.0f) << x << "," << y;
            EXPECT_EQ(out.at(x, y).x, inside ? in.at(x, y).x : 0.0f) << x << "," << y;
        }
}

TEST(VxNbEdge, TileOutsideOneLineIsTransparentWhateverTheOthers)
{
    Pixels in = randomPixels(NBRectMake4i(0, 0, 64, 64), 3);
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    // Only the first line, x > 1000, rejects the image. The others (x < 2000, y > -100, y < 100)
    // hold for each pixel of it, so a classification that let a later line override the first
    // would show up here.
    e->setLines(*edgeLinesOf({{1, 0, -1000}, {-1, 0, 2000}, {0, 1, 100}, {0, -1, 100}}));
    e->setThickness(edgeWidths(1.7f, 4));
    e->setFilter(VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter));
    e->SetInput(0, sourceOf(in));
    const Pixels out = renderPixelsCPU(e.get(), in.rect);
    for (const NBVec4f& p : out.v)
        ASSERT_EQ(p.w, 0.0f);
}

TEST(VxNbEdge, SoftBandRampsAcrossTheEdge)
{
    // Opaque white; the edge x = 20.5 runs through pixel 20's centre.
    Pixels in;
    in.rect = NBRectMake4i(0, 0, 40, 4);
    // 160 is 40 × 4 pixels. Over opaque white the output's alpha is the coverage itself, which is
    // what the mask node is compared with below.
    in.v.assign(160, NBVec4f{1, 1, 1, 1});
    NBRef<VxNbEdgeMask> m = NBMakeRef<VxNbEdgeMask>();
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    // The other three lines lie at least 900 pixels away, so only x = 20.5 shapes the result.
    const NBRef<NBArray<NBVec3f>> l = edgeLinesOf({{1, 0, -20.5f}, {0, -1, 1000}, {-1, 0, 1000}, {0, 1, 1000}});
    e->setLines(*l);
    m->setLines(*l);
    const NBRef<NBArray<float>> th = edgeWidths(1.7f, 4);
    e->setThickness(th);
    m->setThickness(th);
    e->setFilter(VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter));
    m->setFilter(VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter));
    e->SetInput(0, sourceOf(in));
    const Pixels out = renderPixelsCPU(e.get(), in.rect);
    const Pixels mask = renderPixelsCPU(m.get(), in.rect);
    // The centres of pixels 18, 19, 20, 21 and 23 lie at distances -2, -1, 0, 1 and 3 from the
    // edge. With a width of 1.7 the first is wholly outside and the last wholly inside, and pixel
    // 20 on the edge gets half.
    EXPECT_EQ(out.at(18, 1).w, 0.0f);
    EXPECT_NEAR(out.at(20, 1).w, 0.5f, 1e-3);
    EXPECT_GT(out.at(20, 1).w, out.at(19, 1).w);
    EXPECT_GT(out.at(21, 1).w, out.at(20, 1).w);
    EXPECT_EQ(out.at(23, 1).w, 1.0f);
    for (int x = 0; x < 40; ++x)
        EXPECT_NEAR(mask.at(x, 2).w, out.at(x, 2).w, 1e-6) << x;
}

TEST(VxNbEdge, ProfilePositionIsClampedAtTheInnerBorder)
{
    // The pixel centre lies exactly on the band's inner border (d = t): it
    // reads the last sample, never one past it.
    NBRef<VxNbEdgeMask> m = NBMakeRef<VxNbEdgeMask>();
    // The centre of pixel 0 is at 0.5, so its distance is 0.5 + 0.35 = 0.85, half the width of
    // 1.7.
    m->setLines(*edgeLinesOf({{1, 0, 0.35f}, {0, -1, 1000}, {-1, 0, 1000}, {0, 1, 1000}}));
    m->setThickness(edgeWidths(1.7f, 4));
    m->setFilter(NBMakeRef<NBArray<float>>(std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f, 1.0f}));
    const Pixels out = renderPixelsCPU(m.get(), NBRectMake4i(0, 0, 4, 1));
    EXPECT_EQ(out.at(0, 0).w, 1.0f);
}

TEST(VxNbEdge, OpacityAppliesInsideEveryBandToo)
{
    Pixels in = randomPixels(NBRectMake4i(0, 0, 200, 70), 11);
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    // The lines leave x from 2 to 198 and y from 2 to 68. The columns checked below are more than
    // 7 pixels from them, so the coverage is 1 and the opacity alone scales the alpha.
    e->setLines(*edgeLinesOf({{1, 0, -2}, {0, -1, 68}, {-1, 0, 198}, {0, 1, -2}}));
    e->setThickness(edgeWidths(1.7f, 4));
    e->setFilter(VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter));
    e->SetInput(0, sourceOf(in));
    EXPECT_EQ(e->SetParameter(0, 0.5f, 0, 0, 0), 1);
    const Pixels out = renderPixelsCPU(e.get(), in.rect);
    // Deep inside (tiles no band crosses) and near the band alike.
    for (int x : {10, 64, 100, 150, 190})
        EXPECT_NEAR(out.at(x, 30).w, 0.5f * in.at(x, 30).w, 1e-6) << x;
}

// SetParameter returns 1 for a change, 0 for none and -1 for an index the node lacks. Only the
// first value is compared: 0.25 with other trailing values is no change, and the stored 3 stays.
TEST(VxNbEdge, SameParameterTwiceDoesNotInvalidate)
{
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    EXPECT_EQ(e->SetParameter(0, 0.25f, 1, 2, 3), 1);
    const auto g = e->GetGeneration();
    EXPECT_EQ(e->SetParameter(0, 0.25f, 9, 9, 9), 0);
    EXPECT_EQ(e->GetGeneration(), g);
    float p[4] = {};
    EXPECT_EQ(e->GetParameter(0, p), 0);
    EXPECT_EQ(p[0], 0.25f);
    EXPECT_EQ(p[3], 3.0f);
    EXPECT_EQ(e->SetParameter(1, 1, 1, 1, 1), -1);
    EXPECT_EQ(e->GetParameter(1, p), -1);
}

TEST(VxNbEdge, DomainIsTheGrownBoxOrInfinite)
{
    NBRef<VxNbEdgeMask> m = NBMakeRef<VxNbEdgeMask>();
    // Two parallel lines bound x but not y, so no finite box exists.
    m->setLines(*edgeLinesOf({{1, 0, -10}, {-1, 0, 50}}));
    EXPECT_TRUE(NBRectIsInfinite(m->GetDOD(nullptr, 0, NBRectNull())));
    m->setLines(*edgeSquare());
    m->setThickness(edgeWidths(1.5f, 4));
    // 10 - 1.5 = 8.5 rounds down to 8, and 50 + 1.5 = 51.5 rounds up to 52.
    EXPECT_EQ(m->GetDOD(nullptr, 0, NBRectNull()), NBRectMake4i(8, 8, 52, 52));
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    e->setLines(*edgeSquare());
    e->setThickness(edgeWidths(1.5f, 4));
    e->SetFilter(1);
    // Filtering adds one more pixel on each side of that box: 7 to 53.
    EXPECT_EQ(e->GetDOD(nullptr, 0, NBRectInfinite()), NBRectMake4i(7, 7, 53, 53));
    // The input's domain cuts the grown box, here at x = 20.
    EXPECT_EQ(e->GetDOD(nullptr, 0, NBRectMake4i(0, 0, 20, 100)), NBRectMake4i(7, 7, 20, 53));
    EXPECT_TRUE(NBRectIsNull(e->GetDOD(nullptr, 1, NBRectInfinite())));
}

TEST(VxNbEdge, ReadWithinItsBoxTheInputIsAskedForNoFurther)
{
    // The square's box (8, 8) to (52, 52) with its 1.5-wide bands, filtered.
    NBRef<VxNbEdge> e = NBMakeRef<VxNbEdge>();
    e->setLines(*edgeSquare());
    e->setThickness(edgeWidths(1.5f, 4));
    e->SetFilter(1);
    const NBRect page = NBRectMake4i(0, 0, 400, 300);
    // As asked (and a pixel around for filtering), unless told otherwise.
    EXPECT_EQ(e->GetROI(nullptr, 0, page), NBRectMake4i(-1, -1, 401, 301));
    // From here on the request, still grown by a pixel for filtering, is also cut to the box.
    e->setReadWithinBox(true);
    // Within the box grown by two.
    EXPECT_EQ(e->GetROI(nullptr, 0, page), NBRectMake4i(6, 6, 54, 54));
    EXPECT_EQ(e->GetROI(nullptr, 0, NBRectInfinite()), NBRectMake4i(6, 6, 54, 54));
    // The request grows to (-1, -1) to (21, 101), and its overlap with (6, 6) to (54, 54) is (6,
    // 6) to (21, 54).
    EXPECT_EQ(e->GetROI(nullptr, 0, NBRectMake4i(0, 0, 20, 100)), NBRectMake4i(6, 6, 21, 54));
    // A band without a box is read as asked.
    e->setLines(*edgeLinesOf({{1, 0, -10}, {-1, 0, 50}}));
    // The setting is still on, but these two lines give no finite box to cut with.
    EXPECT_EQ(e->GetROI(nullptr, 0, page), NBRectMake4i(-1, -1, 401, 301));
}

} // namespace
