// The GL renderer on Mesa llvmpipe with the CPU renderer's benchmark graphs
// (1080p float RGBA frames), against plain code doing the same work on the
// same data in this program:
// - a Gaussian blur (NBBlur, sigma 3, reach 9) against OpenCV's GaussianBlur;
// - a two-layer blend (NBGLBlend, over at opacity 0.8) against a bare loop;
// - a pass-through transform (an identity NBXForm, and a one-pixel move)
//   against memcpy of the frame.
// "Bitmap" renders upload the sources, draw, and read the result back into
// a float bitmap; "Texture" renders leave the result in a GL texture (the
// uploads stay). llvmpipe runs its own worker threads (LP_NUM_THREADS, all
// cores by default). Ratio = renderer time / baseline time.

#include "GLBenchContext.h"
#include "NBBenchGraphs.h"

#include <nimbrel/gl/NBGLRenderer.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <string>

namespace {

using namespace nbbench;

void glRenderLoop(benchmark::State& state, const NBRef<NBNode>& node)
{
    if (!benchsupport::glReady(state))
        return;
    NBRef<NBGLRenderer> r = NBMakeRef<NBGLRenderer>();
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    const bool toTexture = state.range(0) == 1;
    NBRendererOutput out;
    out.node = node;
    out.rect = kFrame;
    out.format = kNBFormatRGBAFloat;
    if (toTexture)
        out.location = kNBBufferGLTexture;
    else
        out.bitmap = NBMakeRef<NBBitmap>(kFrame, kNBFormatRGBAFloat);
    for (auto _ : state) {
        if (r->RenderNode(out) != 0)
            state.SkipWithError("render failed");
        if (toTexture) {
            Rasterine::GL gl;
            gl.finish(); // the draw is done, not only queued
            gl.deleteTextures(1, &out.texture->name);
            out.texture = nullptr;
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(toTexture ? "Texture" : "Bitmap");
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

// The first renders compile programs and fill the texture pool; warm up
// past them.
constexpr double kGLWarmUp = 4.0;

void BM_GLGaussianBlur(benchmark::State& state) { glRenderLoop(state, blurGraph()); }
BENCHMARK(BM_GLGaussianBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_OpenCVGaussianBlur(benchmark::State& state) { openCVGaussianBlur(state); }
BENCHMARK(BM_OpenCVGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_GLBlend(benchmark::State& state) { glRenderLoop(state, blendGraph()); }
BENCHMARK(BM_GLBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_BareLoopBlend(benchmark::State& state) { bareLoopBlend(state); }
BENCHMARK(BM_BareLoopBlend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_GLIdentityTransform(benchmark::State& state) { glRenderLoop(state, transformGraph(false)); }
BENCHMARK(BM_GLIdentityTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_GLOnePixelMove(benchmark::State& state) { glRenderLoop(state, transformGraph(true)); }
BENCHMARK(BM_GLOnePixelMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_MemcpyFrame(benchmark::State& state) { memcpyFrame(state); }
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

} // namespace
