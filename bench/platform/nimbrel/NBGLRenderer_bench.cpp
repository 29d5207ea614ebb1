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

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBXForm.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
const NBRect kFrame{0, 0, kW, kH};

NBRef<NBBitmap> randomFrame(unsigned seed)
{
    NBRef<NBBitmap> bm = NBMakeRef<NBBitmap>(kFrame, kNBFormatRGBAFloat);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    auto* p = static_cast<NBVec4f*>(bm->GetData());
    for (long i = 0; i < long(kW) * kH; ++i) {
        const float a = u(gen);
        p[i] = NBVec4f{u(gen) * a, u(gen) * a, u(gen) * a, a};
    }
    return bm;
}

NBRef<NBBitmap>& frameA()
{
    static NBRef<NBBitmap> f = randomFrame(1);
    return f;
}

NBRef<NBBitmap>& frameB()
{
    static NBRef<NBBitmap> f = randomFrame(2);
    return f;
}

// One GL context for the program, current on the benchmark thread.
bool glReady(benchmark::State& state)
{
    static Rasterine::ContextPtr context;
    static std::string why;
    if (!context) {
        if (!Rasterine::contextsAvailable(&why)) {
            state.SkipWithError(("no OpenGL context: " + why).c_str());
            return false;
        }
        context = Rasterine::makeSharedContext();
    }
    if (!context->isCurrent() && !context->makeCurrent()) {
        state.SkipWithError("the OpenGL context could not be made current");
        return false;
    }
    return true;
}

void glRenderLoop(benchmark::State& state, NBNode* node)
{
    if (!glReady(state))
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
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 16);
}

// The first renders compile programs and fill the texture pool; warm up
// past them.
constexpr double kGLWarmUp = 4.0;

constexpr float kSigma = 3.0f;

void BM_GLGaussianBlur(benchmark::State& state)
{
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(kSigma, kSigma);
    blur->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    glRenderLoop(state, blur.get());
}
BENCHMARK(BM_GLGaussianBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_OpenCVGaussianBlur(benchmark::State& state)
{
    cv::setNumThreads(1);
    cv::Mat src(kH, kW, CV_32FC4, frameA()->GetData());
    cv::Mat dst(kH, kW, CV_32FC4);
    const int reach = NBMakeRef<NBBlur>(kSigma, kSigma)->GetReachX();
    for (auto _ : state) {
        cv::GaussianBlur(src, dst, cv::Size(2 * reach + 1, 2 * reach + 1), kSigma, kSigma, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 16);
}
BENCHMARK(BM_OpenCVGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

constexpr float kOpacity = 0.8f;

void BM_GLBlend(benchmark::State& state)
{
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetParameter(1, kOpacity, 0, 0, 0);
    blend->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    blend->SetInput(1, NBMakeRef<NBBitmapLoader>(frameB().get()));
    glRenderLoop(state, blend.get());
}
BENCHMARK(BM_GLBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_BareLoopBlend(benchmark::State& state)
{
    const auto* b = static_cast<const NBVec4f*>(frameA()->GetData());
    const auto* f = static_cast<const NBVec4f*>(frameB()->GetData());
    std::vector<NBVec4f> out(size_t(kW) * kH);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            const float k = 1.0f - f[i].w * kOpacity;
            out[i] = NBVec4f{f[i].x * kOpacity + b[i].x * k, f[i].y * kOpacity + b[i].y * k,
                             f[i].z * kOpacity + b[i].z * k, f[i].w * kOpacity + b[i].w * k};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 16);
}
BENCHMARK(BM_BareLoopBlend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_GLIdentityTransform(benchmark::State& state)
{
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    x->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    glRenderLoop(state, x.get());
}
BENCHMARK(BM_GLIdentityTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_GLOnePixelMove(benchmark::State& state)
{
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    NBTransform t;
    const double h[9] = {1, 0, 1, 0, 1, 0, 0, 0, 1};
    t.SetH(h);
    x->SetTransform(t);
    x->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    glRenderLoop(state, x.get());
}
BENCHMARK(BM_GLOnePixelMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kGLWarmUp);

void BM_MemcpyFrame(benchmark::State& state)
{
    std::vector<NBVec4f> out(size_t(kW) * kH);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(out.data()), frameA()->GetData(), out.size() * sizeof(NBVec4f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 16);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

} // namespace
