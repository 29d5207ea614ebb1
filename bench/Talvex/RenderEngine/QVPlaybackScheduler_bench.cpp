// Scheduling overhead per playback frame: the playback scheduler's thread
// filling a frame queue that the display side drains, against making and
// dropping the same builder and hash prefetch jobs in a bare loop. Jobs are
// not rendered in either case (a render would dwarf the scheduling), so the
// ratio is the cost of the queue, the clock, the thread hand-offs and the
// footage scheduler's bookkeeping.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFootageScheduler.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVNBHashPrefetchJob.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>

#include <nimbrel/core/NBRef.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFrames = 256;

void setUp(QVScene& scene)
{
    scene.getSettings().setFrameRate(30.0, false);
    scene.setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(3000, 30)));
    scene.setPlayRange(KWTimeRange(kCMTimeZero, CMTimeMake(3000, 30)));
}

void BM_BareJobLoop(benchmark::State& state)
{
    QVScene scene(nullptr);
    setUp(scene);
    const CMTime frame = scene.getSettings().getFrameDuration();
    for (auto _ : state) {
        CMTime t = kCMTimeZero;
        for (int i = 0; i < kFrames; ++i) {
            QVRenderParams params;
            NBRef<QVNBHashPrefetchJob> prefetch(new QVNBHashPrefetchJob(params, &scene));
            NBRef<QVNBBuilderJob> job(
                new QVNBBuilderJob(params, &scene, t, QVNBBuilderJob::kDontCare, 0, KWPtr<QVRenderClient>()));
            benchmark::DoNotOptimize(job.get());
            t = CMTimeAdd(t, frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_PlaybackScheduler(benchmark::State& state)
{
    QVScene scene(nullptr);
    setUp(scene);
    auto queue = std::make_shared<QVFrameQueue>(30.0);
    // Each job "renders" at once: its result goes straight into its slot.
    QVPlaybackScheduler::JobSink sink{[&](NBRenderJob* job) {
                                          auto* builder = static_cast<QVNBBuilderJob*>(job);
                                          auto result = std::make_shared<QVRenderResult>();
                                          result->time = builder->getTime();
                                          queue->insertFrame(result, builder->getTime());
                                      },
                                      [](NBUserJob*) {}};
    // Argument 1: with the footage scheduler's lookahead, as the viewer runs it.
    std::shared_ptr<QVFootageScheduler> footage;
    if (state.range(0) != 0)
        footage = std::make_shared<QVFootageScheduler>(std::make_shared<QVIdentityTimeStrategy>(), nullptr);
    QVPlaybackScheduler scheduler(queue, nullptr, footage, nullptr, nullptr, nullptr, sink);
    for (auto _ : state) {
        queue->clear();
        queue->setForward(true);
        auto clock = std::make_shared<QVEveryFramePlaybackClock>(&scene, kCMTimeZero, true);
        scheduler.start(clock, &scene);
        int shown = 0;
        while (shown < kFrames) {
            if (queue->pullFrame(clock->nextFrameToDisplay())) {
                clock->incrementDisplayTime();
                ++shown;
            }
        }
        scheduler.stop();
        scheduler.waitUntilIdle();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(BM_BareJobLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaybackScheduler)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
