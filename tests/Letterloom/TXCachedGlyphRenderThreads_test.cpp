// One text layer built and drawn on three threads at once (by glyph planes,
// each glyph drawn into its plane's blend), each at a time of its own, the
// third rendering its planes on the processor, with the process's glyph
// image cache small enough to evict while they pull: every thread's glyph
// images (and the third's rendered planes) equal those of a serial run. Run
// under ThreadSanitizer and AddressSanitizer too (scripts/test-sanitizer).

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXGlyphImageCache.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace txcachedglyphrenderthreads_test {

/// What one build draws: per glyph source, its rectangle and a checksum of
/// its pixels (and, rendered on the processor, one entry per glyph plane
/// with a checksum of the plane's rendered pixels).
using Drawn = std::vector<std::pair<std::array<int, 4>, double>>;

Drawn buildAndPull(TXTextLayout& layer, double seconds, bool cpu = false)
{
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    QVRenderParams params{QVRenderState(CMTimeMakeWithSeconds(seconds, 600))};
    if (cpu) {
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(true);
        params.setRenderingTechnology(technology);
    }
    QVRenderGraphState state;
    state.graphBuilder = &builder;
    layer.buildRenderGraph(params, builder, state);
    Drawn drawn;
    // Each glyph pulled under its place in the layer as the pixel transform.
    std::function<void(VxSceneObject*, const KWMatrix44Tmpl<double>&)> walk =
        [&](VxSceneObject* object, const KWMatrix44Tmpl<double>& above) {
        const KWMatrix44Tmpl<double> m = above * object->transform;
        if (auto* group = dynamic_cast<VxGroup*>(object))
            for (int i = 0; i < group->numChildren(); ++i)
                walk(group->child(i).get(), m);
        auto* geode = dynamic_cast<VxGeode*>(object);
        if (!geode)
            return;
        KWPtr<VxImageSource> source = geode->texture();
        ASSERT_TRUE(source);
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        const NBRef<NBNode> node = source->getNimbrel(agent);
        if (cpu) {
            // The plane rendered by a processor renderer of this thread's own.
            NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
            const NBRect frame{-400, -300, 400, 300};
            std::vector<NBVec4f> pixels(static_cast<std::size_t>(frame.Width() * frame.Height()));
            NBRendererOutput out;
            out.node = node.get();
            out.rect = frame;
            out.format = kNBFormatRGBAFloat;
            out.bitmap = NBMakeRef<NBBitmap>(pixels.data(), sizeof(NBVec4f) * static_cast<std::size_t>(frame.Width()),
                                             frame, kNBFormatRGBAFloat);
            ASSERT_EQ(renderer->RenderNode(out), 0);
            double sum = 0.0;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                sum += (pixels[i].x + 2 * pixels[i].y + 3 * pixels[i].z + 4 * pixels[i].w) * (1 + i % 5);
            drawn.push_back({{0, 0, 0, 0}, sum});
        }
        // A glyph plane blends its glyphs' images; each is one glyph's.
        std::vector<NBNode*> glyphs;
        if (auto* blend = dynamic_cast<NBGLMultiBlend*>(node.get()))
            for (int i = 0; i < blend->GetNumInputs(); ++i)
                glyphs.push_back(blend->GetInput(i));
        else
            glyphs.push_back(node.get());
        for (NBNode* glyph : glyphs) {
            auto* loader = dynamic_cast<NBBitmapLoader*>(glyph);
            ASSERT_NE(loader, nullptr);
            const NBBitmap* bitmap = loader->GetBitmap();
            const NBRect r = bitmap->GetRect();
            double sum = 0.0;
            const auto* pixels = static_cast<const float*>(bitmap->GetData());
            const std::size_t stride = bitmap->GetRowBytes() / sizeof(float);
            for (int y = 0; y < r.y1 - r.y0; ++y)
                for (int x = 0; x < 4 * (r.x1 - r.x0); ++x)
                    sum += pixels[y * stride + x] * (1 + (x + 3 * y) % 7);
            drawn.push_back({{r.x0, r.y0, r.x1, r.y1}, sum});
        }
    };
    walk(builder.worldRoot().get(), KWMatrix44Tmpl<double>());
    return drawn;
}

class TXCachedGlyphRenderThreadsTest : public txtest::TextLayerFixture {};

TEST_F(TXCachedGlyphRenderThreadsTest, ThreeThreadsDrawingOneLayerAtTheirOwnTimesDrawWhatOneThreadDraws)
{
    const std::string path =
        std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR) + "/../../samples/text/hello-styled.plxn")
            .lexically_normal()
            .string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TXTextInput& layer = *textLayers(read(text.str())).front();
    // Moves over time, so every time has glyphs of its own fractions.
    QVChannel& x = layer.getPositionChannel().getX();
    x.addKeypointAt(kCMTimeZero);
    x.addKeypointAt(CMTimeMakeWithSeconds(1.0, 600));
    x.setValue(kCMTimeZero, -240.0);
    x.setValue(CMTimeMakeWithSeconds(1.0, 600), -200.3);
    ASSERT_NE(x.getValueAsDouble(CMTimeMakeWithSeconds(0.7, 600)), -240.0);

    TXGlyphImageCache& cache = TXGlyphImageCache::shared();
    cache.clear();
    cache.setLimits(6, TXGlyphImageCache::kDefaultBytes); // fewer than one frame's glyphs
    const double times[3] = {0.0, 0.3, 0.7};
    Drawn serial[3];
    // Two threads draw for GL, the third renders on the processor.
    for (int t = 0; t < 3; ++t)
        serial[t] = buildAndPull(layer, times[t], t == 2);
    ASSERT_EQ(serial[0].size(), 15u);
    ASSERT_GT(serial[2].size(), 15u);

    Drawn parallel[3];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 3) {
            }
            for (int round = 0; round < 4; ++round)
                parallel[t] = buildAndPull(layer, times[t], t == 2);
        });
    for (std::thread& thread : threads)
        thread.join();
    cache.setLimits(TXGlyphImageCache::kDefaultEntries, TXGlyphImageCache::kDefaultBytes);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(parallel[t], serial[t]) << "time " << times[t];
    EXPECT_NE(serial[0], serial[2]);
}

} // namespace txcachedglyphrenderthreads_test
