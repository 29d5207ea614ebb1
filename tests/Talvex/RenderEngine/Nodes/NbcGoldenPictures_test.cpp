// Golden pictures of the mask and wrap nodes, one image for both
// renderers: a stack of four masks composited in turn, and the repeat and
// mirror of a 10 x 10 picture. Each render is also checked pixel by pixel
// against the masks and the fold worked out here, within 1/255.
// PLEXA_UPDATE_GOLDEN=1 writes the golden PNGs again from the processor's
// render after a deliberate change (look at them, then update the note in
// tests/data/Talvex/RenderEngine/README.md).

#include "../../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/RenderEngine/Nodes/NbcMaskCompAdd.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompFirstPass.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompIntersect.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompSubtract.h>
#include <Talvex/RenderEngine/Nodes/NbcWrapMirror.h>
#include <Talvex/RenderEngine/Nodes/NbcWrapRepeat.h>

#include <kernwell/KWBitmap.h>
#include <nimbrel/gl/NBGLRenderer.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace vxnodetest;

std::string goldenPath(const char* name) { return std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/").append(name); }

int byteOf(float v) { return static_cast<int>(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f))); }

/// The pixels as an 8-bit picture, the rectangle's top row (largest y)
/// first; `grey` shows lane w as opaque grey (a mask's coverage).
std::shared_ptr<KWBitmap> pictureOf(const Pixels& p, bool grey)
{
    const int w = p.rect.Width(), h = p.rect.Height();
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int row = 0; row < h; ++row) {
        auto* out = static_cast<unsigned char*>(bitmap->getRowAddress(row));
        const int y = p.rect.y0 + h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const NBVec4f& v = p.at(p.rect.x0 + x, y);
            const float lanes[4] = {grey ? v.w : v.x, grey ? v.w : v.y, grey ? v.w : v.z, grey ? 1.0f : v.w};
            for (int k = 0; k < 4; ++k)
                out[4 * x + k] = static_cast<unsigned char>(byteOf(lanes[k]));
        }
    }
    return bitmap;
}

/// The largest byte difference between the render and the expected
/// values, lane by lane.
int worstAgainst(const Pixels& got, const std::function<NBVec4f(int, int)>& expected)
{
    int worst = 0;
    for (int y = got.rect.y0; y < got.rect.y1; ++y)
        for (int x = got.rect.x0; x < got.rect.x1; ++x) {
            const NBVec4f g = got.at(x, y), e = expected(x, y);
            worst = std::max({worst, std::abs(byteOf(g.x) - byteOf(e.x)), std::abs(byteOf(g.y) - byteOf(e.y)),
                              std::abs(byteOf(g.z) - byteOf(e.z)), std::abs(byteOf(g.w) - byteOf(e.w))});
        }
    return worst;
}

/// The processor's render against the golden image (written afresh when
/// updating), then GL's against the same image.
void expectBothRenderersMatch(const Pixels& cpu, const Pixels& gl, const char* golden, bool grey)
{
    plexa::test::expectGoldenImage(*pictureOf(cpu, grey), goldenPath(golden), "processor");
    if (!plexa::test::updatingGoldenImages()) {
        EXPECT_TRUE(plexa::test::matchesGoldenImage(*pictureOf(gl, grey), goldenPath(golden), "gl"));
    }
}

// The four masks of the stack over (0, 0)-(40, 30), alpha only.
constexpr int kMaskW = 40, kMaskH = 30;

float inside(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? 1.0f : 0.0f; }
// A ramp to the right over a wide band.
float mask1(int x, int y) { return inside(x, y, 4, 3, 28, 27) * std::clamp((x + 0.5f - 4.0f) / 24.0f, 0.0f, 1.0f); }
// A box at 0.8 overlapping the ramp's bright end.
float mask2(int x, int y) { return 0.8f * inside(x, y, 20, 8, 36, 24); }
// A bar cut out at half opacity.
float mask3(int x, int y) { return inside(x, y, 10, 12, 32, 18); }
// A vertical ramp the stack is intersected with.
float mask4(int, int y) { return (y + 0.5f) / kMaskH; }

Pixels maskPixels(float (*mask)(int, int))
{
    Pixels p;
    p.rect = NBRectMake4i(0, 0, kMaskW, kMaskH);
    p.v.resize(static_cast<std::size_t>(kMaskW * kMaskH));
    for (int y = 0; y < kMaskH; ++y)
        for (int x = 0; x < kMaskW; ++x)
            p.v[static_cast<std::size_t>(y * kMaskW + x)] = NBVec4f{0, 0, 0, mask(x, y)};
    return p;
}

/// One step of the stack over `mask`, reading the coverage so far.
NBRef<NBNode> step(NBRef<NBNode> node, Pixels& mask, const NBRef<NBNode>& coverage, NBVec4f p1)
{
    node->SetInput(0, sourceOf(mask).get());
    if (coverage)
        node->SetInput(1, coverage.get());
    node->SetParameter(0, 0, 0, 0, 1);
    node->SetParameter(1, p1.x, p1.y, p1.z, p1.w);
    return node;
}

// A 10 x 10 picture: red across, green up, blue marking the first row and
// column, opaque.
NBVec4f tenByTen(int x, int y)
{
    return NBVec4f{(x + 0.5f) / 10.0f, (y + 0.5f) / 10.0f, x == 0 || y == 0 ? 1.0f : 0.2f, 1.0f};
}

int floorMod(int a, int n) { return ((a % n) + n) % n; }

template <class Node> NBRef<NBNode> wrapOf(Pixels& picture)
{
    NBRef<NBNode> node = NBMakeRef<Node>();
    // The rectangle (0, 0, 10, 10) with identity forward and inverse maps.
    node->SetParameter(0, 0, 0, 10, 10);
    node->SetParameter(1, 1, 0, 0, 0);
    node->SetParameter(2, 0, 1, 0, 0);
    node->SetParameter(3, 0, 0, 1, 0);
    node->SetParameter(4, 0, 0, 0, 1);
    node->SetParameter(5, 1, 0, 0, 0);
    node->SetParameter(6, 0, 1, 0, 0);
    node->SetParameter(7, 0, 0, 1, 0);
    node->SetParameter(8, 0, 0, 0, 1);
    node->SetInput(0, sourceOf(picture).get());
    return node;
}

class NbcGoldenPicturesGL : public plexa::test::GLContextTest {};

} // namespace

TEST_F(NbcGoldenPicturesGL, AMaskStack)
{
    Pixels m1 = maskPixels(mask1), m2 = maskPixels(mask2), m3 = maskPixels(mask3), m4 = maskPixels(mask4);
    // First pass (mode value 0: the coverage is the mask), add the box,
    // subtract the bar at half opacity, intersect with the vertical ramp.
    NBRef<NBNode> c = step(NBMakeRef<NbcMaskCompFirstPass>(), m1, {}, {0, 1, 0, 0});
    c = step(NBMakeRef<NbcMaskCompAdd>(), m2, c, {0, 1, 0, 0});
    c = step(NBMakeRef<NbcMaskCompSubtract>(), m3, c, {0, 0.5f, 1, 0});
    c = step(NBMakeRef<NbcMaskCompIntersect>(), m4, c, {0, 1, 3, 0});
    const auto expected = [](int x, int y) {
        float v = mask1(x, y);
        v = std::min(1.0f, v + mask2(x, y));
        v = (1.0f - 0.5f * mask3(x, y)) * v;
        v = mask4(x, y) * v;
        return NBVec4f{v, v, v, v};
    };
    const NBRect rect = NBRectMake4i(0, 0, kMaskW, kMaskH);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const Pixels onCPU = renderPixelsCPU(c.get(), rect);
    const Pixels onGL = renderPixels(gl.get(), c.get(), rect);
    EXPECT_LE(worstAgainst(onCPU, expected), 1) << "processor";
    EXPECT_LE(worstAgainst(onGL, expected), 1) << "gl";
    expectBothRenderersMatch(onCPU, onGL, "mask_stack.png", true);
}

TEST_F(NbcGoldenPicturesGL, RepeatAndMirrorOfATenByTenPicture)
{
    Pixels picture;
    picture.rect = NBRectMake4i(0, 0, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            picture.v.push_back(tenByTen(x, y));
    // Two and a half repeats each way around the picture, from below left.
    const NBRect rect = NBRectMake4i(-15, -10, 35, 30);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    struct Case {
        const char* golden;
        NBRef<NBNode> node;
        std::function<int(int)> fold;
    };
    const Case cases[] = {
        {"wrap_repeat_10x10.png", wrapOf<NbcWrapRepeat>(picture), [](int v) { return floorMod(v, 10); }},
        {"wrap_mirror_10x10.png", wrapOf<NbcWrapMirror>(picture),
         [](int v) {
             const int m = floorMod(v, 20);
             return m < 10 ? m : 19 - m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const Pixels onCPU = renderPixelsCPU(c.node.get(), rect);
        const Pixels onGL = renderPixels(gl.get(), c.node.get(), rect);
        const auto expected = [&](int x, int y) { return tenByTen(c.fold(x), c.fold(y)); };
        EXPECT_LE(worstAgainst(onCPU, expected), 1) << "processor";
        EXPECT_LE(worstAgainst(onGL, expected), 1) << "gl";
        expectBothRenderersMatch(onCPU, onGL, c.golden, false);
    }
}
