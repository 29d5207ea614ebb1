// A shape's cached image against an uncached render of the same shape:
// - Cached: the node's getNimbrel for a key already asked twice (the
//   cache holds the bitmap), rendered into a float page;
// - Uncached: the shape drawn again for the same request (outline,
//   tessellation, anti-aliased borders), rendered the same way.
// The shapes are closed Bézier stars of 240 vertices at random radii, four
// of them taken in turn, filling about 700 × 700 pixels of a 1024 × 1024
// page, on the processor renderer. The figure is the ratio Uncached /
// Cached; there is no goal beyond reporting it.
//
// Measured (RelWithDebInfo, shared 15-CPU machine under load): wall-clock
// means of 3 repetitions Cached 2.38 ms, Uncached 92.7 ms (39x); at load
// average 32, medians of 7, Cached 3.25 ms and Uncached 193 ms wall clock
// (59x), 3.55 ms and 274 ms of the process's CPU time (77x). The cached
// pull is the bitmap's loader over the same domain; the uncached one
// samples, tessellates and draws the outline and its borders again.

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Contourkit/QVShapeRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 1024;
constexpr int kVariants = 4;
constexpr int kVertices = 240;

struct Bench {
    Bench() : out(static_cast<std::size_t>(kSize) * kSize)
    {
        std::mt19937 rng(20261220);
        std::uniform_real_distribution<double> radius(250.0, 350.0);
        pixel[0][3] = kSize / 2.0;
        pixel[1][3] = kSize / 2.0;
        for (int v = 0; v < kVariants; ++v) {
            auto shape = std::make_unique<QVRotoshape>(nullptr, KWString("Star"), 1000 + v);
            for (int i = 0; i < kVertices; ++i) {
                const double a = 2 * std::numbers::pi * i / kVertices;
                const double r = radius(rng);
                shape->addVertex(static_cast<std::size_t>(i), r * std::cos(a), r * std::sin(a));
            }
            shape->getInterpolationModeChannel().setValue(kCMTimeZero, QVShape::kBezier);
            shape->getClosedChannel().setValue(kCMTimeZero, 1);
            shapes.push_back(std::move(shape));
        }
    }

    NBRef<NBNode> cached(QVRotoshape& shape)
    {
        VxRenderParameters vx;
        VxAgent agent(vx, &pixel, true);
        VxAgentRendererSentry sentry(agent, renderer.get());
        return shape.getNimbrel(QVRenderState(), agent, true, params);
    }

    NBRef<NBNode> uncached(QVRotoshape& shape)
    {
        VxRenderParameters vx;
        VxAgent agent(vx, &pixel, true);
        VxAgentRendererSentry sentry(agent, renderer.get());
        QVShapeRenderState state = QVRotoshape::shapeRenderState(QVRenderState());
        state.renderer = renderer.get();
        state.polygonFill = true;
        KWMatrix44Tmpl<double> a = pixel;
        KWMatrix44Tmpl<double> b = agent.getInversePixelTransform();
        return shape.getShape().QVShape::getNimbrel(state, a, b, true);
    }

    void render(NBNode* node)
    {
        NBRendererOutput o;
        o.node = node;
        o.rect = NBRectMake4i(0, 0, kSize, kSize);
        o.format = kNBFormatRGBAFloat;
        o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * kSize, o.rect, kNBFormatRGBAFloat);
        renderer->RenderNode(o);
        benchmark::DoNotOptimize(out.data());
    }

    std::vector<std::unique_ptr<QVRotoshape>> shapes;
    std::vector<NBVec4f> out;
    KWMatrix44Tmpl<double> pixel;
    QVRenderParams params;
    NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
};

Bench& bench()
{
    static Bench b;
    return b;
}

void BM_Cached(benchmark::State& state)
{
    Bench& b = bench();
    for (auto& shape : b.shapes) {
        b.cached(*shape);
        b.cached(*shape);
        if (!shape->getShape().hasCachedBitmap()) {
            state.SkipWithError("the shape's image was not cached");
            return;
        }
    }
    int next = 0;
    for (auto _ : state) {
        NBRef<NBNode> node = b.cached(*b.shapes[static_cast<std::size_t>(next++ % kVariants)]);
        b.render(node.get());
    }
}
BENCHMARK(BM_Cached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Uncached(benchmark::State& state)
{
    Bench& b = bench();
    int next = 0;
    for (auto _ : state) {
        QVRotoshape& shape = *b.shapes[static_cast<std::size_t>(next++ % kVariants)];
        // Every request redraws: the outline's caches are emptied as an edit
        // would.
        shape.getShape().setDirty(true, true);
        NBRef<NBNode> node = b.uncached(shape);
        b.render(node.get());
    }
}
BENCHMARK(BM_Uncached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
