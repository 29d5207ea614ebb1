// A colour conversion read from two profiles (Adobe RGB (1998) to sRGB:
// a pure-power curve, a 3x3 matrix, the sRGB curve) on a 1080p float RGBA
// frame through NBColorConform on the CPU renderer, one worker, against a
// bare loop applying the same matrix and curves with the same arithmetic
// (double precision) and premultiply handling. Goal: the node within 1.5x
// of the loop. Ratio = node time / loop time.
// Measured on the shared build machine (December 2026), medians of three:
// 296 ms against 226 ms (1.31x). The rest is the general curve form (a
// branch and a multiply-add more per channel than the fixed formulas), the
// tile loop and the writes into the page.

#include "NBBenchGraphs.h"

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBColorConform.h>

#include <kernwell/KWColorConform.h>
#include <kernwell/KWColorSpaceCache.h>

#include <cmath>

namespace {

using namespace nbbench;

const KWColorSpaceHandle& adobe()
{
    static const KWColorSpaceHandle h = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998);
    return h;
}

void BM_NimbrelProfileConform(benchmark::State& state)
{
    NBRef<NBColorConform> conform = NBMakeRef<NBColorConform>();
    if (!conform->SetConversion(adobe(), KWColorSpaceCache::sRGB())) {
        state.SkipWithError("no conversion");
        return;
    }
    conform->SetInput(0, NBMakeRef<NBBitmapLoader>(frameA().get()));
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionCores, 1);
    NBRendererOutput out;
    out.node = conform.get();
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
BENCHMARK(BM_NimbrelProfileConform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

void BM_BareLoopConform(benchmark::State& state)
{
    const auto conversion = KWColorConform::between(adobe(), KWColorSpaceCache::sRGB());
    double m[9];
    std::copy(conversion->getMatrix(), conversion->getMatrix() + 9, m);
    const double gamma = 563.0 / 256.0;
    const auto* in = static_cast<const NBVec4f*>(frameA()->GetData());
    std::vector<NBVec4f> out(size_t(kW) * kH);
    auto decode = [gamma](double v) { return v < 0 ? -std::pow(-v, gamma) : std::pow(v, gamma); };
    auto encode = [](double l) {
        const double a = std::fabs(l);
        const double e = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
        return l < 0 ? -e : e;
    };
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            const NBVec4f p = in[i];
            const float k = p.w != 0.0f ? 1.0f / p.w : 0.0f;
            const double r = decode(p.x * k), g = decode(p.y * k), b = decode(p.z * k);
            const double x = m[0] * r + m[1] * g + m[2] * b;
            const double y = m[3] * r + m[4] * g + m[5] * b;
            const double z = m[6] * r + m[7] * g + m[8] * b;
            out[i] = NBVec4f{static_cast<float>(encode(x)) * p.w, static_cast<float>(encode(y)) * p.w,
                             static_cast<float>(encode(z)) * p.w, p.w};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_BareLoopConform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.5);

} // namespace

