// Counting a levels histogram against a bare loop over the same samples.
//
// A 4096 x 2304 render in floats (red, green, blue, alpha), every sample
// random in 0..1, so that neither the bins nor the branches can be learnt.
// - Histogram: QVHistogramView::countSamples of the three colour channels
//    into 256 bins (the filter's "all channels" view).
// - Bare: the same rows read sample by sample, each scaled to 0..255 and
//    added to a running sum, with no binning.
// Goal: the histogram within 1.5x of the bare loop; the ratio of the means
// is the figure.

#include <Talvex/UI/QVHistogramView.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int kWidth = 4096;
constexpr int kHeight = 2304;

const KWBitmap& render()
{
    static const std::unique_ptr<KWBitmap> bitmap = [] {
        auto made = std::make_unique<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::sRGB(),
                                               false);
        std::mt19937 random(115);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<float*>(made->getRowAddress(y));
            for (int i = 0; i < kWidth * 4; ++i)
                row[i] = unit(random);
        }
        return made;
    }();
    return *bitmap;
}

void BM_HistogramBinning(benchmark::State& state)
{
    const KWBitmap& bitmap = render();
    for (auto _ : state) {
        QVHistogramView::Bins bins{};
        QVHistogramView::countSamples(bitmap, 0, bins);
        benchmark::DoNotOptimize(bins);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight * 3);
}
BENCHMARK(BM_HistogramBinning)->Unit(benchmark::kMillisecond);

void BM_BareSampleLoop(benchmark::State& state)
{
    const KWBitmap& bitmap = render();
    for (auto _ : state) {
        double sum = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const float*>(bitmap.getRowAddress(y));
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += static_cast<double>(row[4 * x + c] * 255.0f);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight * 3);
}
BENCHMARK(BM_BareSampleLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
