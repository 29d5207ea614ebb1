// A footage frame found in the render cache against copying its pixels: the
// cost of a cache hit (key, lock, look-up, shared handle) beside the bare
// memcpy of the same 1080p RGBA8 bitmap into a second buffer.
//
// Inputs: 16 footage items, each bound to its own 1920 x 1080 clip and with
// one frame cached; each iteration asks a random item (a fixed random order
// of 4096 draws) for its frame, so that the key and the cache's buckets
// change from call to call. The baseline copies a random one of 16 cached
// bitmaps (8 MiB each, beyond the last-level cache) into a scratch bitmap.

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLFrameRequest.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 16;
constexpr int kDraws = 4096;

struct Items {
    std::vector<std::unique_ptr<QVFootage>> footage;
    std::vector<KWHash128> keys;
    std::vector<std::shared_ptr<KWBitmap>> frames;
    std::vector<int> order;
    QVRenderParams params;
    FLFrameRequest request;

    Items()
    {
        QVCacheManager::Instance()->setImageCache(std::uint64_t(1) << 30);
        for (int i = 0; i < kItems; ++i) {
            auto item = std::make_unique<QVFootage>(nullptr, KWString("item"), 0);
            auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/bench/frame" + std::to_string(i) + ".mov")));
            clip->setVideo(1920, 1080, 100);
            item->setClip(clip);
            keys.push_back(item->getCacheHashKey(kCMTimeZero, request, params));
            frames.push_back(item->getCachedBitmap(params, request, kCMTimeZero, keys.back(), KWColorSpaceHandle()));
            footage.push_back(std::move(item));
        }
        std::mt19937 random(63);
        std::uniform_int_distribution<int> pick(0, kItems - 1);
        for (int i = 0; i < kDraws; ++i)
            order.push_back(pick(random));
    }
};

Items& items()
{
    static Items all;
    return all;
}

void BM_CachedFrameHit(benchmark::State& state)
{
    Items& all = items();
    std::size_t n = 0;
    for (auto _ : state) {
        const int i = all.order[n++ % kDraws];
        std::shared_ptr<KWBitmap> frame =
            all.footage[i]->getCachedBitmap(all.params, all.request, kCMTimeZero, all.keys[i], KWColorSpaceHandle());
        benchmark::DoNotOptimize(frame.get());
    }
}

void BM_BareMemcpyOfTheFrame(benchmark::State& state)
{
    Items& all = items();
    KWBitmap scratch(1920, 1080, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    std::size_t n = 0;
    for (auto _ : state) {
        const KWBitmap& frame = *all.frames[all.order[n++ % kDraws]];
        std::memcpy(scratch.getData(), frame.getData(), frame.getSize());
        benchmark::DoNotOptimize(scratch.getData());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_CachedFrameHit);
BENCHMARK(BM_BareMemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);
