// Golden images of the nodes whose output a person checks by eye:
// gradients, a blur, blends and the cube-to-equirect projection. Each is
// rendered on the CPU into 8-bit RGBA and compared with its PNG in
// tests/data/nimbrel (premultiplied bytes) as support/GoldenImage.h says. To
// make the files again after a deliberate change, run the test with
// PLEXA_UPDATE_GOLDEN=1 and look at the new images.

#include "../NBGoldenScenes.h"

#include <nimbrel/cpu/NBCPURenderer.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <cstring>

namespace nbgolden_test {

using namespace nbgolden;

TEST(NBGolden, ImagesPeopleCheckByEye)
{
    for (const Golden& g : goldens()) {
        NBRef<NBNode> node = g.make();
        // The PNGs hold the premultiplied bytes as they are (marked straight
        // so that writing does not divide them), so files compare byte for
        // byte.
        auto bitmap = std::make_shared<KWBitmap>(W, H, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        r->SetFusedTiles(false); // the executor of whole results, the reference
        NBRendererOutput out;
        out.node = node;
        out.rect = NBRectMake4i(0, 0, W, H);
        out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
        ASSERT_EQ(r->RenderNode(out), 0) << g.name;
        plexa::test::expectGoldenImage(*bitmap, goldenPath(g.name), g.name);
    }
}

// The same images with per-pixel chains fused into tiles, on one and on
// eight threads: within the golden rule of the PNGs, and the same bytes
// whatever the threads.
TEST(NBGolden, FusedTilesMatchTheImagesOnAnyThreads)
{
    for (const Golden& g : goldens()) {
        std::shared_ptr<KWBitmap> byThreads[2];
        const int threads[2] = {1, 8};
        for (int k = 0; k < 2; ++k) {
            NBRef<NBNode> node = g.make();
            auto bitmap = std::make_shared<KWBitmap>(W, H, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
            NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
            r->SetFusedTiles(true);
            r->SetOption(kNBOptionCores, threads[k]);
            NBRendererOutput out;
            out.node = node;
            out.rect = NBRectMake4i(0, 0, W, H);
            out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
            ASSERT_EQ(r->RenderNode(out), 0) << g.name;
            EXPECT_TRUE(plexa::test::matchesGoldenImage(*bitmap, goldenPath(g.name)))
                << g.name << ", " << threads[k] << " threads";
            byThreads[k] = bitmap;
        }
        EXPECT_EQ(std::memcmp(byThreads[0]->getData(), byThreads[1]->getData(),
                              static_cast<std::size_t>(byThreads[0]->getBytesPerRow()) * H),
                  0)
            << g.name;
    }
}

} // namespace nbgolden_test
