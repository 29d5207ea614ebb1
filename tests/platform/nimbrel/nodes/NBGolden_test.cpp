// Golden images of the nodes whose output a person checks by eye:
// gradients, a blur, blends and the cube-to-equirect projection. Each is
// rendered on the CPU into 8-bit RGBA and compared with its PNG in
// tests/data/nimbrel (premultiplied bytes) within 1/255 per channel (rounding of the 8-bit
// conversion). To make the files again after a deliberate change, run the
// test with PLEXA_UPDATE_GOLDEN=1 and look at the new images.

#include <nimbrel/fx/Effectry.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include "../NBTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace nbgolden_test {

const int W = 96, H = 64;

NBRef<NBNode> lookupRow(std::vector<NBVec4f> colours)
{
    nbtest::Image row{NBRectMake4i(0, 0, int(colours.size()), 1), std::move(colours)};
    return nbtest::source(row);
}

NBRef<NBNode> discs()
{
    NBRef<NBNode> red(new NBCrop(10, 10, 50, 40));
    red->SetInput(0, NBMakeRef<NBSolidColor>(0.8f, 0.1f, 0.1f, 0.8f));
    NBRef<NBGradient> g = NBMakeRef<NBGradient>(1);
    g->SetParameter(1, 60, 30, 0, 0);
    g->SetParameter(2, 25, 0, 0, 0);
    g->SetInput(0, lookupRow({{0.1f, 0.4f, 0.9f, 1.0f}, {0, 0, 0, 0}}));
    NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
    b->SetInput(0, red);
    b->SetInput(1, g);
    return b;
}

struct Golden {
    const char* name;
    std::function<NBRef<NBNode>()> make;
};

void checkGolden(const Golden& g)
{
    NBRef<NBNode> node = g.make();
    // The PNGs hold the premultiplied bytes as they are (marked straight so
    // that writing does not divide them), so files compare byte for byte.
    auto bitmap = std::make_shared<KWBitmap>(W, H, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, W, H);
    out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    ASSERT_EQ(r->RenderNode(out), 0) << g.name;
    const std::string path = std::string(PLEXA_NIMBREL_TEST_DATA_DIR) + "/" + g.name + ".png";
    if (std::getenv("PLEXA_UPDATE_GOLDEN")) {
        KWImageIO::writePNG(*bitmap, KWURL(KWString(path)));
        return;
    }
    std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(path)));
    ASSERT_TRUE(want) << path;
    ASSERT_EQ(want->getWidth(), W);
    ASSERT_EQ(want->getHeight(), H);
    int worst = 0;
    for (int y = 0; y < H; ++y) {
        const unsigned char* a = bitmap->getRowAddress(y);
        const unsigned char* b = want->getRowAddress(y);
        for (int i = 0; i < W * 4; ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    EXPECT_LE(worst, 1) << g.name;
}

TEST(NBGolden, ImagesPeopleCheckByEye)
{
    const Golden goldens[] = {
        {"gradient_linear",
         [] {
             NBRef<NBGradient> g = NBMakeRef<NBGradient>(0);
             g->SetParameter(1, 8, 8, 0, 0);
             g->SetParameter(2, 88, 56, 0, 0);
             g->SetInput(0, lookupRow({{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 0.5f, 1, 1}}));
             return NBRef<NBNode>(g);
         }},
        {"gradient_radial", [] { return discs(); }},
        {"blur",
         [] {
             NBRef<NBBlur> b = NBMakeRef<NBBlur>(4.0f, 1.5f);
             b->SetInput(0, discs());
             return NBRef<NBNode>(b);
         }},
        {"blend_modes",
         [] {
             // Stripes of operators over a background ramp.
             NBRef<NBGradient> bg = NBMakeRef<NBGradient>(0);
             bg->SetParameter(1, 0, 0, 0, 0);
             bg->SetParameter(2, W, 0, 0, 0);
             NBRef<NBNode> top = bg;
             const int ops[6] = {9, 12, 17, 20, 27, 15};
             for (int i = 0; i < 6; ++i) {
                 NBRef<NBNode> band(new NBCrop(0, i * 10 + 2, W, i * 10 + 10));
                 band->SetInput(0, discs());
                 NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
                 b->SetParameter(0, float(ops[i]), 0, 0, 0);
                 b->SetInput(0, top);
                 b->SetInput(1, band);
                 top = b;
             }
             return top;
         }},
        {"equirect",
         [] {
             NBRef<NBNode> f[6];
             const NBVec4f c[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}, {1, 0, 1, 1}};
             for (int i = 0; i < 6; ++i) {
                 // Each face: its colour with a dark frame one sixteenth wide.
                 NBRef<NBNode> inner(new NBCrop(2, 2, 30, 30));
                 inner->SetInput(0, NBMakeRef<NBSolidColor>(c[i].x, c[i].y, c[i].z, c[i].w));
                 NBRef<NBGLBlend> b = NBMakeRef<NBGLBlend>();
                 b->SetInput(0, NBMakeRef<NBSolidColor>(0.1f, 0.1f, 0.1f, 1.0f));
                 b->SetInput(1, inner);
                 f[i] = b;
             }
             return fx_RenderToEquirect(f[0].get(), f[1].get(), f[2].get(), f[3].get(), f[4].get(), f[5].get(), 32, W,
                                        H, nullptr);
         }},
    };
    for (const Golden& g : goldens)
        checkGolden(g);
}

} // namespace nbgolden_test
