#pragma once

// What the renderer benchmarks share: random 1080p float RGBA frames, the
// graphs they render (blur, two-layer blend, identity transform, one-pixel
// move) and the bare baselines on the same data (OpenCV's GaussianBlur with
// the same sigma and kernel size and transparent borders, a loop computing
// the same premultiplied over, memcpy of the frame).

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBXForm.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace nbbench {

inline constexpr int kW = 1920;
inline constexpr int kH = 1080;
inline const NBRect kFrame{0, 0, kW, kH};
inline constexpr float kSigma = 3.0f;
inline constexpr float kOpacity = 0.8f;
inline constexpr std::int64_t kFrameBytes = std::int64_t(kW) * kH * 16;

// Random premultiplied frames (every pixel drawn at random, so no cache or
// predictor learns them).
inline NBRef<NBBitmap> randomFrame(unsigned seed)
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

inline NBRef<NBBitmap>& frameA()
{
    static NBRef<NBBitmap> f = randomFrame(1);
    return f;
}

inline NBRef<NBBitmap>& frameB()
{
    static NBRef<NBBitmap> f = randomFrame(2);
    return f;
}

inline NBRef<NBNode> blurGraph()
{
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(kSigma, kSigma);
    blur->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    return blur;
}

inline NBRef<NBNode> blendGraph()
{
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetParameter(1, kOpacity, 0, 0, 0);
    blend->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    blend->SetInput(1, NBMakeRef<NBBitmapLoader>(frameB().get()));
    return blend;
}

/// An identity transform, or with `move` a move by one pixel to the right.
inline NBRef<NBNode> transformGraph(bool move)
{
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    if (move) {
        NBTransform t;
        const double h[9] = {1, 0, 1, 0, 1, 0, 0, 0, 1};
        t.SetH(h);
        x->SetTransform(t);
    }
    x->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    return x;
}

/// A frame as a project makes one: frame A turned by 5 degrees and scaled
/// by 1.1 about the frame's centre, blurred (sigma 3), and blended over
/// frame B at opacity 0.8.
inline NBRef<NBNode> representativeGraph()
{
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    const double angle = 5.0 * 3.14159265358979323846 / 180.0, scale = 1.1;
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    const double cx = kW / 2.0, cy = kH / 2.0;
    const double h[9] = {c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy, 0, 0, 1};
    NBTransform t;
    t.SetH(h);
    x->SetTransform(t);
    x->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(kSigma, kSigma);
    blur->SetInput(0, x);
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetParameter(1, kOpacity, 0, 0, 0);
    blend->SetInput(0, NBMakeRef<NBBitmapLoader>(frameB().get()));
    blend->SetInput(1, blur);
    return blend;
}

inline void openCVGaussianBlur(benchmark::State& state)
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
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

inline void bareLoopBlend(benchmark::State& state)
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
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

inline void memcpyFrame(benchmark::State& state)
{
    std::vector<NBVec4f> out(size_t(kW) * kH);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(out.data()), frameA()->GetData(), out.size() * sizeof(NBVec4f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

} // namespace nbbench
