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
// - a whole frame of a representative graph (transform, blur, blend over
//   random input) on one worker and on four ("/1", "/4"): the goal is four
//   workers at least 3x faster than one (scaling = time /1 / time /4).
//   Measured on the shared 15-CPU build machine (December 2026), medians of
//   six interleaved repetitions: 199 ms against 62 ms (3.2x) at a load
//   average of 15, falling to 2.1x-2.9x at loads of 20 to 26, where four
//   workers rarely hold four processors. A profile of /4: NBXForm's tiles
//   55% (with NBTile::InputPixel 11% and HasInputPixel 3%: the rotated,
//   scaled resampling reads each source pixel through a bounds-checked
//   call), the blur 16%, the blend 5%, memmove 3%; no lock or serial stage
//   shows. What is left is the barrier after each node and 40 tiles of
//   256x256 for 1080p, 12 of them partial; halving the tiles for several
//   workers was tried and gave no difference that showed through the load.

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

void BM_NimbrelRepresentativeFrame(benchmark::State& state) { renderLoop(state, representativeGraph()); }
BENCHMARK(BM_NimbrelRepresentativeFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_MemcpyFrame(benchmark::State& state) { memcpyFrame(state); }
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

} // namespace
