// A frame found in the RAM image cache, handed to its client through a
// builder job's short cut (queue hop, cache look-up, pooled copy, result
// record) against a bare memcpy of the same bitmap. Goal: within 1.5x.
//
// Inputs: 16 random 1920 x 1080 8-bit RGBA bitmaps in the cache under random
// keys, requested in a random order that repeats only after 4096 requests;
// the baseline copies the same bitmaps in the same order into one bitmap of
// the size.
//
// Measured (RelWithDebInfo, 15 shared cores at a load of about 12): short
// cut 1530 us wall per frame, bare copy 908 us: 1.69x, the goal missed. The
// short cut makes one copy of the frame (the pooled bitmap, as the
// baseline) and adds two thread hand-offs (enqueue to a worker, the worker
// back to the waiting requester), each a wake-up of a sleeping thread on
// the loaded machine, plus the copy of the render parameters. Meeting 1.5x
// would take handing the cached bitmap itself (copyFromPool false) or
// answering a hit on the requester's thread without the queue.

#include <Talvex/RenderEngine/QVBitmapPool.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 16;

struct Inputs {
    std::vector<std::shared_ptr<KWBitmap>> bitmaps;
    std::vector<KWHash128> keys;
    std::vector<int> order;

    Inputs()
    {
        std::mt19937 random(46);
        QVCacheManager::Instance()->setImageCache(std::uint64_t(1) << 30);
        for (int i = 0; i < kFrames; ++i) {
            auto b = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8,
                                                KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
            auto* p = static_cast<std::uint32_t*>(b->getData());
            for (std::size_t n = 0; n < b->getSize() / 4; ++n)
                p[n] = random();
            const KWHash128 key(random(), random(), random(), random() | 1u);
            (void)QVCacheManager::Instance()->addImage(b, key, 200.0);
            bitmaps.push_back(b);
            keys.push_back(key);
        }
        for (int i = 0; i < 4096; ++i)
            order.push_back(static_cast<int>(random() % kFrames));
    }
};

Inputs& inputs()
{
    static Inputs made;
    return made;
}

class CountingClient : public QVRenderClient {
public:
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        if ((*result)->image)
            ++results;
    }
    void renderNodeCancelled(const CMTime*, void*) override {}
    std::atomic<long> results{0};
};

void BM_CacheHitThroughTheShortCut(benchmark::State& state)
{
    Inputs& in = inputs();
    NBRenderQueue* queue = RSNBRenderQueue::getQueue();
    KWPtr<CountingClient> client(new CountingClient());
    const QVRenderParams params;
    std::size_t i = 0;
    for (auto _ : state) {
        const int frame = in.order[i++ % in.order.size()];
        NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, nullptr, kCMTimeZero, QVNBBuilderJob::kDontCare, 0,
                                                     in.keys[frame], true, KWPtr<QVRenderClient>(client)));
        queue->EnqueueRenderJob(job.get());
        job.reset();
        queue->WaitUntilIdle();
    }
    if (client->results != static_cast<long>(state.iterations()))
        state.SkipWithError("a request got no result");
    state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}

void BM_BareCopy(benchmark::State& state)
{
    Inputs& in = inputs();
    KWBitmap target(kWidth, kHeight, KWPixelFormat::kRGBA8,
                    KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
    std::size_t i = 0;
    for (auto _ : state) {
        const KWBitmap& source = *in.bitmaps[in.order[i++ % in.order.size()]];
        std::memcpy(target.getData(), source.getData(), source.getSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}

} // namespace

BENCHMARK(BM_CacheHitThroughTheShortCut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
