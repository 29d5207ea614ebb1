// 480 disjoint 64 x 64 layers (30 x 16, all that fit) over a 1920 x 1080
// background, composited and rendered with the GL renderer: through the
// multi-blender (one multi-blend node, one pass) against the bare chain of
// one blend node per layer (blendNodes). Colours are drawn at random from a
// table of 65,536 cycled between runs. Goal: the multi-blender in half the
// chain's time or less. The ratio is reported as a counter of the
// multi-blender run ("chainOverMulti", from the last chain run).

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxMultiBlender.h>

#include <kernwell/KWBlendOptions.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <rasterine/Context.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Two timed runs build the same picture from gColors.layer and background(), hand the finished
// graph to renderOnce, and differ just in how the layers are joined. Each timed span covers making
// the nodes, joining them and rendering. The runs share the colour cursor in gColors and the time
// in gChainSeconds, which the chain run writes and the multi-blender run divides by, so the chain
// must run first. benchContext must have made a GL context current before either creates its
// renderer.
constexpr int kWidth = 1920, kHeight = 1080, kTile = 64, kColumns = 30, kRows = 16;

struct Colors {
    std::vector<float> values;
    std::size_t next = 0;
    Colors() : values(65536 * 4)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& v : values)
            v = unit(random);
    }
    NBRef<NBNode> layer(int x, int y)
    {
        // next counts layers, not floats: layer 65,536 wraps round to values[0]. The cursor runs
        // on across iterations and across both benchmarks.
        const float* c = &values[(next++ % 65536) * 4];
        // The colour channels are multiplied by the alpha c[3], so the solid is premultiplied.
        NBRef<NBNode> solid(new NBSolidColor(c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]));
        NBRef<NBNode> crop(new NBCrop(x, y, x + kTile, y + kTile));
        crop->SetInput(0, solid);
        return crop;
    }
};

Colors gColors;
// Time of the chain's last iteration, in seconds; zero means the chain has not run, and the ratio
// is then left out.
double gChainSeconds = 0.0;

Rasterine::ContextPtr& benchContext()
{
    // The static initialiser runs once, on the first call; later calls return the same context
    // without making it current again.
    static Rasterine::ContextPtr context = [] {
        std::string why;
        if (!Rasterine::contextsAvailable(&why)) {
            std::fprintf(stderr, "no OpenGL context can be made: %s\n", why.c_str());
            std::abort();
        }
        Rasterine::ContextPtr c = Rasterine::makeSharedContext();
        c->makeCurrent();
        return c;
    }();
    return context;
}

void renderOnce(NBGLRenderer* gl, NBNode* node)
{
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    out.format = kNBFormatRGBA8;
    // A fresh bitmap for each render, so its allocation counts in both measured times.
    out.bitmap = NBMakeRef<NBBitmap>(out.rect, kNBFormatRGBA8);
    if (gl->RenderNode(out) != 0)
        std::abort();
}

NBRef<NBNode> background()
{
    NBRef<NBNode> solid(new NBSolidColor(0.2f, 0.2f, 0.2f, 1.0f));
    NBRef<NBNode> crop(new NBCrop(0, 0, kWidth, kHeight));
    crop->SetInput(0, solid);
    return crop;
}

void BM_BlendNodesChain(benchmark::State& state)
{
    benchContext();
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        NBRef<NBNode> out = background();
        // Each result becomes the background of the next blend, so the graph ends 480 blends deep.
        // The last row of tiles starts at 15 * 64 = 960 and ends at 1024, leaving 56 rows of bare
        // background.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                out = blendNodes(gl.get(), gColors.layer(c * kTile, r * kTile), out, kKWBlendModeNormal, 1.0f, 1.0,
                                 false, false);
        renderOnce(gl.get(), out.get());
        gChainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

void BM_MultiBlender(benchmark::State& state)
{
    benchContext();
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const KWPtr<KWBlendOptions> none;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VxMultiBlender blender(1.0f);
        blender.setRenderer(gl.get());
        // The background is added before the layers, matching the chain, which also starts from
        // it.
        blender.add(background(), kKWBlendModeNormal, 1.0, false, false, none);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                blender.add(gColors.layer(c * kTile, r * kTile), kKWBlendModeNormal, 1.0, false, false, none);
        NBRef<NBNode> out = blender.getOutput();
        renderOnce(gl.get(), out.get());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (seconds > 0.0 && gChainSeconds > 0.0)
        state.counters["chainOverMulti"] = gChainSeconds / seconds;
}

} // namespace

// Google Benchmark runs these in registration order, so the chain's time is there when the ratio
// is taken.
BENCHMARK(BM_BlendNodesChain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MultiBlender)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
