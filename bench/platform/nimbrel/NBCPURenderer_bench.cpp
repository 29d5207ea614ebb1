// The CPU renderer on 1080p float RGBA frames against plain code doing the
// same work on the same data:
// - a Gaussian blur (NBBlur, sigma 3, reach 9) against OpenCV's GaussianBlur
//   with the same sigma and kernel size and transparent borders;
// - a two-layer blend (NBGLBlend, over at opacity 0.8) against a bare loop
//   computing the same premultiplied over;
// - a pass-through transform (an identity NBXForm, and a one-pixel move)
//   against memcpy of the frame.
// Each pair runs on one thread ("/1") and the renderer also on three
// ("/3"). Ratio = renderer time / baseline time.

#include "NBBenchGraphs.h"

#include <nimbrel/cpu/NBCPURenderer.h>

namespace {

using namespace nbbench;

void renderLoop(benchmark::State& state, const NBRef<NBNode>& node)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionCores, static_cast<int>(state.range(0)));
    NBRendererOutput out;
    out.node = node;
    out.rect = kFrame;
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(kFrame, kNBFormatRGBAFloat);
    for (auto _ : state) {
        if (r->RenderNode(out) != 0)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out.bitmap->GetData());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_NimbrelGaussianBlur(benchmark::State& state) { renderLoop(state, blurGraph()); }
BENCHMARK(BM_NimbrelGaussianBlur)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_OpenCVGaussianBlur(benchmark::State& state) { openCVGaussianBlur(state); }
BENCHMARK(BM_OpenCVGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_NimbrelBlend(benchmark::State& state) { renderLoop(state, blendGraph()); }
BENCHMARK(BM_NimbrelBlend)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_BareLoopBlend(benchmark::State& state) { bareLoopBlend(state); }
BENCHMARK(BM_BareLoopBlend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_NimbrelIdentityTransform(benchmark::State& state) { renderLoop(state, transformGraph(false)); }
BENCHMARK(BM_NimbrelIdentityTransform)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_NimbrelOnePixelMove(benchmark::State& state) { renderLoop(state, transformGraph(true)); }
BENCHMARK(BM_NimbrelOnePixelMove)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_MemcpyFrame(benchmark::State& state) { memcpyFrame(state); }
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

} // namespace
