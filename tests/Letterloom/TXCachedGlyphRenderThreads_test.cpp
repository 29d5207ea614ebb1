// One text layer built and drawn on three threads at once (by glyph planes,
// each glyph built into its plane's blend through the layer's image cache),
// each at a time of its own, two for GL and the third on the processor, with
// the process's glyph image cache small enough to evict while they pull:
// every thread's rendered planes equal those of a serial run. Run under
// ThreadSanitizer and AddressSanitizer too (scripts/test-sanitizer).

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

/// What one build draws: per glyph plane, how many glyph images it blends,
/// whether it was built for the processor, and a checksum of its rendered
/// pixels.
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
        // The plane built and rendered by a processor renderer of this
        // thread's own (glyph images it renders go into the render cache).
        NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(renderer.get());
        VxAgent agent(parameters, &m, true);
        const NBRef<NBNode> node = source->getNimbrel(agent);
        ASSERT_TRUE(node);
        int inputs = 1;
        if (auto* blend = dynamic_cast<NBGLMultiBlend*>(node.get()))
            inputs = blend->GetNumInputs();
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
        drawn.push_back({{inputs, cpu ? 1 : 0, 0, 0}, sum});
    };
    walk(builder.worldRoot().get(), KWMatrix44Tmpl<double>());
    return drawn;
}

class TXCachedGlyphRenderThreadsTest : public txtest::TextLayerFixture {};

TEST_F(TXCachedGlyphRenderThreadsTest, ThreeThreadsDrawingOneLayerAtTheirOwnTimesDrawWhatOneThreadDraws)
{
    const std::string path =
        std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/text/hello-styled.plxn"))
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
    int glyphs = 0;
    for (const auto& plane : serial[0])
        glyphs += plane.first[0];
    ASSERT_EQ(glyphs, 15) << "every glyph and attribute drawn into a plane";
    double ink = 0.0;
    for (const auto& plane : serial[0])
        ink += plane.second;
    ASSERT_GT(ink, 0.0);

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
