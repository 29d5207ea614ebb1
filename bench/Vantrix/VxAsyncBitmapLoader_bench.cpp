// Loading 64 PNG files of 256 x 256 random pixels through VxLoadBitmapAsync
// (all started, then all waited for) against a plain loop of KWLoadBitmap
// over the same files; no caching delegate, so every load reads its file.
// Goal: the asynchronous loads within 1.1x of the loop (they may be faster:
// the tasks run in parallel).

#include <Vantrix/VxAsyncBitmapLoader.h>

#include <imageio/KWImageIO.h>
#include <imageio/KWLoadBitmap.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>
#include <random>
#include <vector>

namespace {

constexpr int kFiles = 64;

const std::vector<KWURL>& files()
{
    static const std::vector<KWURL> all = [] {
        std::vector<KWURL> out;
        const auto dir = std::filesystem::temp_directory_path() / "vxloader_bench";
        std::filesystem::create_directories(dir);
        std::mt19937 rng(256);
        for (int f = 0; f < kFiles; ++f) {
            KWBitmap b(256, 256, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256 * 4; ++x)
                    b.getRowAddress(y)[x] = static_cast<unsigned char>(rng() >> 24);
            const KWURL url(KWString::fromUTF8((dir / ("f" + std::to_string(f) + ".png")).string()));
            KWImageIO::writePNG(b, url);
            out.push_back(url);
        }
        return out;
    }();
    return all;
}

void BM_LoadBitmapAsync(benchmark::State& state)
{
    const std::vector<KWURL>& urls = files();
    for (auto _ : state) {
        std::vector<std::future<std::shared_ptr<KWBitmap>>> loads;
        for (int f = 0; f < kFiles; ++f)
            loads.push_back(VxLoadBitmapAsync(KWHash128(0, 0, 1, static_cast<std::uint32_t>(f)), urls[f],
                                              KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false));
        for (auto& l : loads)
            benchmark::DoNotOptimize(l.get().get());
    }
}
BENCHMARK(BM_LoadBitmapAsync)->Unit(benchmark::kMillisecond);

// The same loads run one after the other on this thread: the loader's own
// cost without the tasks.
void BM_LoaderInline(benchmark::State& state)
{
    const std::vector<KWURL>& urls = files();
    for (auto _ : state) {
        for (int f = 0; f < kFiles; ++f) {
            VxAsyncBitmapLoader loader{KWHash128(0, 0, 2, static_cast<std::uint32_t>(f)), urls[f], KWPixelFormat::kRGBA8,
                                       KWColorSpaceHandle(), false};
            benchmark::DoNotOptimize(loader().get());
        }
    }
}
BENCHMARK(BM_LoaderInline)->Unit(benchmark::kMillisecond);

void BM_LoadBitmapLoop(benchmark::State& state)
{
    const std::vector<KWURL>& urls = files();
    for (auto _ : state) {
        for (int f = 0; f < kFiles; ++f) {
            std::shared_ptr<KWBitmap> b = KWLoadBitmap(urls[f]);
            b->premultiply();
            benchmark::DoNotOptimize(b.get());
        }
    }
}
BENCHMARK(BM_LoadBitmapLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
