// Pages larger than the GL renderer's page side (kNBOptionPageSize) or than the
// device's largest texture: they are drawn as tiles, read across the seams
// as one page, and assembled into a bitmap output; a texture output larger
// than the device allows fails.

#include "NBGLTestSupport.h"

#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <rasterine/GL.h>
#include <rasterine/RSInfo.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <cmath>

namespace GLe = Rasterine::GLenums;

using namespace nbtest;

namespace nbglpages_test {

int maxTextureSize() { return Rasterine::getLimits().maxTextureSize; }

NBRef<NBGLRenderer> floatRenderer(int pageSide = 0)
{
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    if (pageSide > 0)
        gl->SetOption(kNBOptionPageSize, pageSide);
    return gl;
}

/// A grey ramp from x = 0 to x = width (no lookup row: transparent black to
/// opaque white, so every channel of pixel x is (x + 0.5) / width).
NBRef<NBGradient> ramp(float width)
{
    NBRef<NBGradient> g = NBMakeRef<NBGradient>(0);
    g->SetParameter(1, 0.0f, 0.0f, 0, 0);
    g->SetParameter(2, width, 0.0f, 0, 0);
    return g;
}

/// A node with a tile path and no GL side that reads around each pixel: the
/// mean of input 0 over x - 3 .. x + 3.
class RowMean : public NBNode {
public:
    RowMean() : NBNode(1, 0) {}
    NBRect GetDOD(NBRenderer*, int, NBRect rect) override { return NBRectGrow(rect, NBRect{-3, 0, 3, 0}); }
    NBRect GetROI(NBRenderer*, int, NBRect rect) override { return NBRectGrow(rect, NBRect{-3, 0, 3, 0}); }
    int RenderTile(NBTile* t) override
    {
        for (int y = t->rect.y0; y < t->rect.y1; ++y)
            for (int x = t->rect.x0; x < t->rect.x1; ++x) {
                NBVec4f sum{};
                for (int dx = -3; dx <= 3; ++dx) {
                    const NBVec4f p = t->InputPixel(0, x + dx, y);
                    sum = NBVec4f{sum.x + p.x, sum.y + p.y, sum.z + p.z, sum.w + p.w};
                }
                t->OutputRow(y)[x - t->rect.x0] = NBVec4f{sum.x / 7, sum.y / 7, sum.z / 7, sum.w / 7};
            }
        return 0;
    }
    const char* GetClassName() const override { return "NBGLPagesTestRowMean"; }
};

/// The largest per-channel difference of two images, in 1/255 steps.
float in255(float difference) { return difference * 255.0f; }

class NBGLPagesTest : public NBGLTest {};

TEST_F(NBGLPagesTest, AGradientWiderThanTheLargestTextureRendersWhole)
{
    const int limit = maxTextureSize();
    ASSERT_GT(limit, 0) << "no GL_MAX_TEXTURE_SIZE from the context";
    ASSERT_LT(limit, 20000) << "the test wants a page wider than the device's largest texture";
    const NBRect rect{0, 0, 20000, 8};
    NBRef<NBGradient> g = ramp(20000.0f);
    // Read across the seams: a blur of the ramp (the edges fade, the middle stays the ramp).
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(3.0f, 0.0f);
    blur->SetInput(0, g);
    for (int pageSide : {0, 16384}) {
        SCOPED_TRACE(pageSide);
        NBRef<NBGLRenderer> gl = floatRenderer(pageSide);
        const Image a = renderGL(g.get(), rect, gl.get());
        EXPECT_GE(gl->GetLastStats().splitPages, 1);
        EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
        const Image c = render(g.get(), rect);
        EXPECT_LE(in255(maxError(a, c)), 2.0f) << worstPixel(a, c);
        for (int x : {0, 16383, 16384, 17000, 19999}) {
            const float t = (static_cast<float>(x) + 0.5f) / 20000.0f;
            for (int y : {0, 7}) {
                const NBVec4f p = a.at(x, y);
                EXPECT_NEAR(p.x, t, 1e-4f) << x << ", " << y;
                EXPECT_NEAR(p.w, t, 1e-4f) << x << ", " << y;
            }
        }
        const Image b = renderGL(blur.get(), rect, gl.get());
        const Image cb = render(blur.get(), rect);
        EXPECT_LE(in255(maxError(b, cb)), 2.0f) << worstPixel(b, cb);
        EXPECT_NEAR(b.at(17000, 3).x, (17000.5f) / 20000.0f, 1e-4f);
        // A small page reading the large one across a seam at 16384, beside
        // a large reader of it: the small one takes only what it reads.
        NBRef<NBCrop> crop = NBMakeRef<NBCrop>(16380, 0, 16390, 8);
        crop->SetInput(0, g);
        NBRef<NBGLBlend> both = NBMakeRef<NBGLBlend>();
        both->SetInput(0, blur);
        both->SetInput(1, crop);
        const Image m = renderGL(both.get(), rect, gl.get());
        const Image cm = render(both.get(), rect);
        EXPECT_LE(in255(maxError(m, cm)), 2.0f) << worstPixel(m, cm);
        const float t = 16385.5f / 20000.0f; // the ramp over itself: t + t (1 - t)
        EXPECT_NEAR(m.at(16385, 5).x, t + t * (1.0f - t), 1e-4f);
    }
}

TEST_F(NBGLPagesTest, SmallPageSidesGiveTheUnsplitRender)
{
    // A blur then a turned, enlarged transform over a 300 x 200 render, with
    // pages of at most 64 pixels a side against one page each: the tiles of
    // a page read their inputs across the seams, so no seam shows. Same
    // programs on the same texels: the only difference allowed is float
    // rounding of positions taken from other page origins (1e-5).
    const NBRect rect{-13, 7, 287, 207};
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(2.5f, 1.5f);
    blur->SetInput(0, source(randomImage(NBRect{-20, 0, 260, 190}, 41, 4)));
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double h[9] = {1.2 * c, -1.2 * s, 31.3, 1.2 * s, 1.2 * c, -18.6, 0, 0, 1};
    NBRef<NBTransform> t(NBTransform::MakeFrom3x3(h));
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    x->SetTransform(t.get());
    x->SetFilter(1);
    x->SetInput(0, blur);
    NBRef<NBBlur> after = NBMakeRef<NBBlur>(1.0f, 4.0f);
    after->SetInput(0, x);
    // A tile path between two split pages.
    NBRef<RowMean> mean = NBMakeRef<RowMean>();
    mean->SetInput(0, x);
    NBRef<NBBlur> last = NBMakeRef<NBBlur>(2.0f, 2.0f);
    last->SetInput(0, mean);
    for (NBNode* node : {static_cast<NBNode*>(blur.get()), static_cast<NBNode*>(x.get()),
                         static_cast<NBNode*>(after.get()), static_cast<NBNode*>(last.get())}) {
        SCOPED_TRACE(node == blur.get() ? "blur" : node == x.get() ? "transform of a blur" : node == after.get() ? "blur of that" : "tile path between");
        NBRef<NBGLRenderer> whole = floatRenderer();
        NBRef<NBGLRenderer> split = floatRenderer(64);
        const Image w = renderGL(node, rect, whole.get());
        const Image p = renderGL(node, rect, split.get());
        EXPECT_EQ(whole->GetLastStats().splitPages, 0);
        EXPECT_GE(split->GetLastStats().splitPages, 1);
        EXPECT_GT(split->GetLastStats().pages, whole->GetLastStats().pages);
        EXPECT_LE(maxError(p, w), 1e-5f) << worstPixel(p, w);
        const Image cpu = render(node, rect);
        EXPECT_LE(maxError(p, cpu), 1e-3f) << worstPixel(p, cpu);
        EXPECT_EQ(split->GetLastStats().tilePathPages > 0, node == last.get());
    }
}

TEST_F(NBGLPagesTest, ATextureOutputLargerThanTheDeviceAllowsFails)
{
    const int limit = maxTextureSize();
    ASSERT_GT(limit, 0) << "no GL_MAX_TEXTURE_SIZE from the context";
    NBRef<NBSolidColor> solid = NBMakeRef<NBSolidColor>(0.25f, 0.5f, 0.75f, 1.0f);
    const struct {
        NBRect rect;
        int status;
    } cases[] = {
        {NBRect{0, 0, limit + 1, 4}, 2},
        {NBRect{0, 0, 4, limit + 1}, 2},
        // Above the page side but within the device: one texture, not split.
        {NBRect{0, 0, 3000, 4}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rect.Width());
        NBRef<NBGLRenderer> gl = floatRenderer(64);
        NBRendererOutput out;
        out.node = solid;
        out.rect = k.rect;
        out.format = kNBFormatRGBAFloat;
        out.location = kNBBufferGLTexture;
        EXPECT_EQ(gl->RenderNode(out), k.status);
        EXPECT_EQ(gl->GetOption(kNBOptionStatus), k.status);
        if (k.status != 0) {
            EXPECT_FALSE(out.texture) << "a texture output is never cut";
            continue;
        }
        ASSERT_TRUE(out.texture);
        EXPECT_EQ(out.texture->rect, k.rect);
        EXPECT_EQ(gl->GetOwnership(out.texture.get()), 0);
        Rasterine::TextureHandle handle = Rasterine::TextureHandle::wrap(
            out.texture->name, Rasterine::TextureDescription(out.texture->target, k.rect.Width(), k.rect.Height(),
                                                             static_cast<int>(out.texture->internalFormat)));
        EXPECT_EQ(handle.takeOwnershipOfTexture(), 0);
        std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(k.rect)));
        Rasterine::GL calls;
        calls.bindTexture(GLe::kTexture2D, handle.getName());
        calls.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kFloat, px.data());
        calls.bindTexture(GLe::kTexture2D, 0);
        EXPECT_FLOAT_EQ(px.back().z, 0.75f);
        EXPECT_FLOAT_EQ(px.front().w, 1.0f);
    }
}

} // namespace nbglpages_test
