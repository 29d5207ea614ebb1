// Frames of the shipped hello sample rendered on GL through a builder job on
// the render queue (enqueue, graph build on a worker, render node, read-back,
// result record to a client the requester waits on) against the same frames
// rendered by calling GLRenderer::render directly on the requesting thread.
// Goal: the job within 1.1x of the direct render.
//
// Inputs: 256 frame times drawn with a fixed seed over the sample's whole
// duration, cycled; each job gets a key of its own per request, so the image
// cache never answers, and the direct renders store nothing in it. Both paths
// render the same time in each iteration, one after the other, so a change in
// the machine's load reaches both; the counters give each path's mean wall
// time per frame and their ratio.
//
// Measured (RelWithDebInfo, 15 shared cores at a load of about 14, three
// repetitions of 792 frames at 640 x 360): job 21.8 to 27.7 ms wall per
// frame, direct render 16.7 to 21.9 ms: 1.25x to 1.30x (median 1.29x), the
// goal missed by about 5 ms a frame. Both paths do the same graph build and
// the same llvmpipe render and read-back (most of the time, in llvmpipe's
// own threads); the job adds two hand-offs to sleeping queue workers
// (builder job to a worker, its render node to another) and the wake-up of
// the waiting requester, which on the loaded machine show as the kernel's
// wake-up and task-switch paths under pthread_cond_signal, plus a second
// copy of the render parameters. Meeting 1.1x would take building and
// rendering the frame on the builder's worker without a second hop, and
// keeping a worker spinning briefly before it sleeps.

#include "ProjectBenchKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWURL.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <pictora/RSNimbrel.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTimes = 256;

/// The sample, opened once, with the frame times to render.
struct Sample {
    QVDocument document{false};
    QVScene* scene = nullptr;
    std::vector<CMTime> times;
    std::string error;

    Sample()
    {
        projectbench::Engine::get("plexa-builder-job-bench");
        const std::string file = std::string(PLEXA_SAMPLES_DIR "/hello/hello.plxn");
        if (!document.open(KWURL(KWString(file)))) {
            error = "cannot open " + file;
            return;
        }
        scene = document.getScene();
        if (!scene) {
            error = file + " has no scene";
            return;
        }
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        std::mt19937 random(46);
        const int frames = static_cast<int>(scene->getSettings().duration);
        std::uniform_int_distribution<int> frame(0, frames > 0 ? frames - 1 : 0);
        for (int i = 0; i < kTimes; ++i)
            times.push_back(scene->getTimeForFrame(frame(random)));
    }

    /// The export parameters of the frame at `time`: 8-bit RGBA bitmap on
    /// GL, sRGB output, nothing stored in the image cache.
    QVRenderParams params(const CMTime& time)
    {
        VxRenderingTechnology technology;
        technology.setIsCPU(false);
        technology.setDisableFinalOPCache(true);
        QVRenderParams p;
        QVFillExportRenderParams(document, time, -1, false, 1.0f, 1.0f, 0, KWColorSpaceCache::sRGB(),
                                 scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0,
                                 p);
        return p;
    }
};

Sample& sample()
{
    static Sample made;
    return made;
}

/// Hands each answer to the requester waiting for it.
class WaitingClient : public QVRenderClient {
public:
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        std::lock_guard lock(_mutex);
        _image = (*result)->image;
        _answered = true;
        _changed.notify_all();
    }
    void renderNodeCancelled(const CMTime*, void*) override
    {
        std::lock_guard lock(_mutex);
        _image.reset();
        _answered = true;
        _changed.notify_all();
    }
    /// The one answer to the request in flight: its image, none when it was
    /// cancelled.
    std::shared_ptr<KWImage> wait()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _answered; });
        _answered = false;
        return std::move(_image);
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _answered = false;
    std::shared_ptr<KWImage> _image;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BuilderJobAgainstDirectRender(benchmark::State& state)
{
    Sample& s = sample();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    NBRef<NBRenderer> shared = RSNimbrel::Instance().acquireRenderer(false);
    if (!dynamic_cast<NBGLRenderer*>(shared.get())) {
        state.SkipWithError("no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed");
        return;
    }
    RSNimbrel::Instance().releaseRenderer(shared);
    shared.reset();

    NBRenderQueue* queue = RSNBRenderQueue::getQueue();
    KWPtr<WaitingClient> client(new WaitingClient());
    const std::uint32_t tag = s.scene->getRenderManager()->getJobTag();
    GLRenderer renderer;
    double jobSeconds = 0.0;
    double directSeconds = 0.0;
    std::uint32_t request = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const CMTime time = s.times[i++ % s.times.size()];

        const auto jobStart = std::chrono::steady_clock::now();
        ++request;
        const KWHash128 key(0x62656e63u, tag, 0, request);
        NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(s.params(time), s.scene, time, QVNBBuilderJob::kDontCare, tag,
                                                     key, false, KWPtr<QVRenderClient>(client)));
        if (queue->EnqueueRenderJob(job.get()) != 0) {
            state.SkipWithError("the render queue refused a frame");
            return;
        }
        job.reset();
        std::shared_ptr<KWImage> fromJob = client->wait();
        jobSeconds += secondsSince(jobStart);

        const auto directStart = std::chrono::steady_clock::now();
        QVRenderParams params = s.params(time);
        const std::int64_t code = renderer.render(s.scene, params);
        std::shared_ptr<KWImage> direct = params.getRenderedImage();
        directSeconds += secondsSince(directStart);

        if (!fromJob || !fromJob->toBitmap()) {
            state.SkipWithError("a builder job gave no bitmap");
            return;
        }
        if (code != GLRenderer::kSucceeded || !direct || !direct->toBitmap()) {
            state.SkipWithError("a direct render gave no bitmap");
            return;
        }
        benchmark::DoNotOptimize(fromJob.get());
        benchmark::DoNotOptimize(direct.get());
    }
    queue->WaitUntilIdle();
    const double n = static_cast<double>(state.iterations());
    state.counters["job_ms"] = 1e3 * jobSeconds / n;
    state.counters["direct_ms"] = 1e3 * directSeconds / n;
    state.counters["ratio"] = directSeconds > 0.0 ? jobSeconds / directSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_BuilderJobAgainstDirectRender)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_MAIN();
