// A 1080p rendered frame (RGBA half floats, premultiplied, sRGB) to the
// quick PNG through KWImageWriter, its bands run on 1, 2, 4 and 8 threads,
// against the bare single-threaded road of the same bytes' work: every
// sample unpremultiplied and rounded to 8 bits by a plain loop, then the up
// filter and one zlib stream at the quickest level, as the writer did
// before it worked in bands. Read the threads' rows as ratios to the bare
// one: the machine is shared.

#include <imageio/KWImageWriter.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <benchmark/benchmark.h>

#include <Imath/half.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

/// Soft gradients under seeded noise over a flat ground, with a
/// translucent band: about what layered frames hold.
const KWBitmap& frame()
{
    static const std::unique_ptr<KWBitmap> made = [] {
        auto b = std::make_unique<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBAHalf, KWColorSpaceCache::sRGB(), true);
        std::mt19937 random(777);
        std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(b->getRowAddress(y));
            for (int x = 0; x < kWidth; ++x) {
                const bool ground = x < kWidth / 3;
                const float alpha = y > 400 && y < 600 ? 0.6f : 1.0f;
                for (int c = 0; c < 3; ++c) {
                    const float v = ground ? 0.5f
                                           : std::clamp(static_cast<float>(x * (c + 1) + y) / (kWidth + kHeight) +
                                                            noise(random),
                                                        0.0f, 1.0f);
                    row[4 * x + c] = Imath::half(v * alpha).bits();
                }
                row[4 * x + 3] = Imath::half(alpha).bits();
            }
        }
        return b;
    }();
    return *made;
}

void BM_BarePNGWork(benchmark::State& state)
{
    const KWBitmap& b = frame();
    const std::size_t rowBytes = static_cast<std::size_t>(kWidth) * 4;
    std::vector<unsigned char> samples(rowBytes * kHeight), filtered((rowBytes + 1) * kHeight);
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(filtered.size())));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(b.getRowAddress(y));
            unsigned char* o = samples.data() + rowBytes * static_cast<std::size_t>(y);
            for (int x = 0; x < 4 * kWidth; x += 4) {
                Imath::half h[4];
                for (int c = 0; c < 4; ++c)
                    h[c].setBits(in[x + c]);
                const float a = std::clamp(static_cast<float>(h[3]), 0.0f, 1.0f);
                for (int c = 0; c < 3; ++c)
                    o[x + c] = static_cast<unsigned char>(
                        std::lround(std::clamp(a > 0.0f ? static_cast<float>(h[c]) / a : 0.0f, 0.0f, 1.0f) * 255.0f));
                o[x + 3] = static_cast<unsigned char>(std::lround(a * 255.0f));
            }
        }
        for (int y = 0; y < kHeight; ++y) {
            unsigned char* f = filtered.data() + (rowBytes + 1) * static_cast<std::size_t>(y);
            const unsigned char* here = samples.data() + rowBytes * static_cast<std::size_t>(y);
            f[0] = 2;
            for (std::size_t i = 0; i < rowBytes; ++i)
                f[i + 1] = static_cast<unsigned char>(here[i] - (y > 0 ? here[i - rowBytes] : 0));
        }
        uLongf size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 1);
        benchmark::DoNotOptimize(size);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePNGWork)->Unit(benchmark::kMillisecond)->UseRealTime();

/// fn(0) .. fn(count - 1) on `threads` threads taking items in turn.
void runOn(int threads, int count, const std::function<void(int)>& fn)
{
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;)
            fn(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers)
        h.join();
}

void BM_ImageWriterQuickPNG(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    KWImageWriter::Options options;
    if (threads > 1)
        options.parallel = [threads](int count, const std::function<void(int)>& fn) { runOn(threads, count, fn); };
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = KWImageWriter::encode(frame(), options).size();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ImageWriterQuickPNG)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

