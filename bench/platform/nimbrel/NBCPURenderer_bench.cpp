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

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBXForm.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
const NBRect kFrame{0, 0, kW, kH};

// Random premultiplied frames (every pixel drawn at random, so no cache or
// predictor learns them).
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

void renderLoop(benchmark::State& state, NBNode* node)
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
    state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 16);
}

constexpr float kSigma = 3.0f;

void BM_NimbrelGaussianBlur(benchmark::State& state)
{
    NBRef<NBNode> src = NBMakeRef<NBBitmapLoader>(frameA().get());
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(kSigma, kSigma);
    blur->SetInput(0, src);
    renderLoop(state, blur.get());
}
BENCHMARK(BM_NimbrelGaussianBlur)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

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

void BM_NimbrelBlend(benchmark::State& state)
{
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetParameter(1, kOpacity, 0, 0, 0);
    blend->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    blend->SetInput(1, NBMakeRef<NBBitmapLoader>(frameB().get()));
    renderLoop(state, blend.get());
}
BENCHMARK(BM_NimbrelBlend)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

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

void BM_NimbrelIdentityTransform(benchmark::State& state)
{
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    x->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    renderLoop(state, x.get());
}
BENCHMARK(BM_NimbrelIdentityTransform)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_NimbrelOnePixelMove(benchmark::State& state)
{
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    NBTransform t;
    const double h[9] = {1, 0, 1, 0, 1, 0, 0, 0, 1};
    t.SetH(h);
    x->SetTransform(t);
    x->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    renderLoop(state, x.get());
}
BENCHMARK(BM_NimbrelOnePixelMove)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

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
