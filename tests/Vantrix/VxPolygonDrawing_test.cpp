// Draws polygon geometry with OpenGL and compares the picture with a golden
// image: an image polygon clipped by a rectangle and a plane with its edges
// coloured by kind and its dilation outlined, and two crossing quads split
// in pixel-depth space, their shards filled by side and the seam and cut
// edges in two colours.
//
// PLEXA_UPDATE_GOLDEN=1 rewrites the golden image from the picture drawn.

#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxPlaneSplit.h>

#include "VxGeometryTestSupport.h"
#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <kernwell/KWBitmap_t.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

using namespace Rasterine::GLenums;

namespace vxpolygondrawing_test {

using DV2 = KWVector2<double>;
using DV3 = KWVector3<double>;
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;

constexpr int kSize = 256;

struct Colour {
    float r, g, b;
};

// Edge kinds 0 … 3, then the codes of shard edges 0 … 2.
constexpr Colour kKindColours[] = {{1, 0.25f, 0.25f}, {0.25f, 1, 0.25f}, {0.25f, 0.5f, 1}, {1, 1, 0.25f}};
constexpr Colour kCodeColours[] = {{1, 1, 1}, {1, 0.25f, 1}, {0.25f, 1, 1}};

void fillConvex(Rasterine::GL& gl, const VxPolygon& p, Colour c)
{
    gl.color4f(c.r, c.g, c.b, 1);
    gl.begin(kTriangleFan);
    for (int i = 0; i < p.size(); ++i)
        gl.vertex2f(static_cast<float>(p.pos()[i].x), static_cast<float>(p.pos()[i].y));
    gl.end();
}

// An edge as a quad two pixels wide: filled triangles rasterise the same on
// every conforming implementation, where wide lines need not.
void drawEdge(Rasterine::GL& gl, const DV3& a, const DV3& b, Colour c)
{
    DV2 d(b.x - a.x, b.y - a.y);
    const double len = d.length();
    if (len == 0)
        return;
    const DV2 n(-d.y / len, d.x / len);
    gl.color4f(c.r, c.g, c.b, 1);
    gl.begin(kTriangleStrip);
    gl.vertex2f(static_cast<float>(a.x + n.x), static_cast<float>(a.y + n.y));
    gl.vertex2f(static_cast<float>(a.x - n.x), static_cast<float>(a.y - n.y));
    gl.vertex2f(static_cast<float>(b.x + n.x), static_cast<float>(b.y + n.y));
    gl.vertex2f(static_cast<float>(b.x - n.x), static_cast<float>(b.y - n.y));
    gl.end();
}

void outline(Rasterine::GL& gl, const VxPolygon& p, Colour c)
{
    for (int i = 0; i < p.size(); ++i)
        drawEdge(gl, p.pos()[i], p.pos()[(i + 1) % p.size()], c);
}

void drawClippedImagePolygon(Rasterine::GL& gl)
{
    // A square of side 100 about (80, 176), turned by 30 degrees; soft and
    // hard edges alternate.
    VxImagePolygon p;
    const double a = std::numbers::pi / 6;
    for (int k = 0; k < 4; ++k) {
        const double t = a + k * std::numbers::pi / 2 + std::numbers::pi / 4;
        p.append(DV3(80 + 50 * std::sqrt(2.0) * std::cos(t), 176 + 50 * std::sqrt(2.0) * std::sin(t), 0), k % 2);
    }
    p.computePlane();
    p.clip(KWRect<double>(20, 120, 110, 110), 2);
    p.clip(KWVector4<double>(-1, -1, 0, 270), 3);
    VxImagePolygon wide(p);
    wide.dilate(6);

    outline(gl, wide, {0.5f, 0.5f, 0.5f});
    fillConvex(gl, p, {0.25f, 0.25f, 0.25f});
    for (int i = 0; i < p.size(); ++i)
        drawEdge(gl, p.pos()[i], p.pos()[(i + 1) % p.size()], kKindColours[p.edges()[i] & 3]);
}

void drawSplitQuads(Rasterine::GL& gl)
{
    // In pixel-depth space: the pivot leans one way, the target the other;
    // they meet along x = 185, where the pivot covers y 20 … 100 and the
    // target y 40 … 120.
    TestDrawer pivot(makePolygon({{130, 20, -55}, {130, 100, -55}, {240, 100, 55}, {240, 20, 55}}), "pivot");
    TestDrawer target(makePolygon({{140, 40, 45}, {140, 120, 45}, {230, 120, -45}, {230, 40, -45}}), "target");
    VxDrawerCollector collector;
    VxPlaneSplit split;
    split.collector = &collector;
    split._pivot = &pivot;
    split._target = &target;
    split.compute();
    ASSERT_EQ(split._order, kVxSpanning);
    ASSERT_TRUE(split.splitValid);

    fillConvex(gl, *pivot.getBounds(), {0.375f, 0.375f, 0.375f});
    const Colour sides[2] = {{0.25f, 0.5f, 0.75f}, {0.75f, 0.5f, 0.25f}};
    for (int s = 0; s < 2; ++s) {
        VxPolygon shard;
        for (const DV3& v : split.shards[s].points)
            shard.append(v);
        fillConvex(gl, shard, sides[s]);
    }
    for (const VxShard& shard : split.shards) {
        const std::size_t n = shard.points.size();
        for (std::size_t i = 0; i < n; ++i)
            drawEdge(gl, shard.points[i], shard.points[(i + 1) % n], kCodeColours[shard.edgeCodes[i]]);
    }
}

std::unique_ptr<KWBitmap_t<KWPixel4>> toBitmap(const std::vector<float>& rgba)
{
    auto bitmap = std::make_unique<KWBitmap_t<KWPixel4>>(
        kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), false);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // GL rows run bottom to top, bitmap rows top to bottom.
            const float* src = &rgba[(static_cast<std::size_t>(kSize - 1 - y) * kSize + x) * 4];
            unsigned char* dst = bitmap->getPixel<unsigned char>(x, y);
            for (int c = 0; c < 4; ++c)
                dst[c] = static_cast<unsigned char>(std::lround(std::clamp(src[c], 0.0f, 1.0f) * 255.0f));
        }
    return bitmap;
}

} // namespace vxpolygondrawing_test

using namespace vxpolygondrawing_test;
using VxPolygonDrawingTest = plexa::test::GLContextTest;

TEST_F(VxPolygonDrawingTest, matchesTheGoldenImage)
{
    Rasterine::GL gl;
    plexa::test::OffscreenTarget target(gl, kSize, kSize);
    ASSERT_TRUE(target.framebuffer().isComplete(gl));
    target.bind(gl);
    gl.matrixMode(kProjection);
    gl.loadIdentity();
    gl.ortho(0, kSize, 0, kSize, -1, 1);
    gl.matrixMode(kModelview);
    gl.loadIdentity();
    gl.disable(kDepthTest);
    gl.disable(kBlend);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(kColorBufferBit);
    drawClippedImagePolygon(gl);
    drawSplitQuads(gl);
    EXPECT_EQ(gl.getError(), kNoError);
    const std::vector<float> pixels = target.readRGBA(gl);
    Rasterine::Framebuffer::unbind(gl);
    const std::unique_ptr<KWBitmap_t<KWPixel4>> actual = toBitmap(pixels);

    plexa::test::expectGoldenImage(*actual, std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/polygons.png"),
                                   "the polygons drawn");
}
