// Headless playback of a 10-layer 720p project (the frames 0-29 of
// tests/data/Talvex/RenderEngine/playback720.plxn, made by
// make-playback720.py beside it) through the playback session: frame queue,
// every-frame clock, playback and footage schedulers, builder jobs on the
// render queue, and the display timer ticking on a poll loop with the frame
// rate limit off, so frames are shown as fast as they come. The baseline
// renders the same frames with GLRenderer::render one after the other on
// the calling thread. Goal: 30 frames per second of playback (on 8 cores
// with llvmpipe). The image cache is emptied before each pass, so every
// frame renders.
//
// Measured (debug build, GL on llvmpipe, the shared machine at a load of
// about 25, two passes of 30 frames each): playback 2.15 frames per second,
// the bare renders 2.28: playback at 0.94 of rendering the frames back to
// back, no frame missed. The goal is not met: the time is the frame's render
// on llvmpipe (graph build, ten textured layers, the 720p read-back), which
// one graphics device serialises; the scheduling is under a millisecond a frame
// (QVPlaybackScheduler_bench). Meeting it would take a hardware GL device,
// or rendering frames on the processor in parallel (several renderers, one
// per frame in flight) on an idle machine.

#include "ProjectBenchKit.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWURL.h>
#include <runtime/PollLoop.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr int kFrames = 30;

struct Fixture {
    QVDocument document{false};
    QVScene* scene = nullptr;
    std::string error;

    Fixture()
    {
        projectbench::Engine::get("plexa-playback-bench");
        const std::string file = std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/playback720.plxn");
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
        const CMTime start = scene->getTimeForFrame(0);
        scene->setPlayRange(KWTimeRange(start, CMTimeSubtract(scene->getTimeForFrame(kFrames), start)));
        QVCacheManager::Instance()->setImageCache(std::uint64_t(256) << 20);
    }

    /// The export's render parameters, as `plexa render` and `plexa play`
    /// fill them: GL, the render settings' depth, sRGB output.
    bool fill(QVRenderParams* params, const CMTime& time)
    {
        VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
        technology.setIsCPU(false);
        const int bits = technology.getBitsPerChannel();
        const int depth = bits == 8 ? 0 : bits == 16 ? 1 : 2;
        QVFillExportRenderParams(document, time, -1, false, 1.0f, 1.0f, depth, KWColorSpaceCache::sRGB(),
                                 scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0,
                                 *params);
        return true;
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HeadlessPlayback720p(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    QVPreferenceManager::Instance()->setLimitFrameRate(false);
    rt::PollLoop loop;
    rt::MainLoop::install(&loop);
    double seconds = 0.0;
    std::uint64_t frames = 0;
    std::uint64_t missed = 0;
    for (auto _ : state) {
        QVCacheManager::Instance()->clearImageCache();
        KWPtr<QVPlaybackSession> session(
            new QVPlaybackSession(f.scene, [&f](QVRenderParams* params, const CMTime& time) { return f.fill(params, time); }));
        int shown = 0;
        session->setFrameShown([&](const QVRenderResult&) {
            if (++shown >= kFrames)
                loop.stop();
        });
        const auto start = std::chrono::steady_clock::now();
        session->start(f.scene->getTimeForFrame(0));
        while (!loop.runFor(0.05)) {
        }
        seconds += secondsSince(start);
        session->stop();
        frames += session->getCounts().shown;
        missed += session->getCounts().missed;
        // Renders still under way let the session go on this loop.
        f.scene->getRenderManager()->abort(true);
        while (session.useCount() > 1)
            loop.runFor(0.005);
    }
    rt::MainLoop::install(nullptr);
    state.counters["fps"] = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
    state.counters["missed"] = static_cast<double>(missed);
}

void BM_BareRenders720p(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    GLRenderer renderer;
    double seconds = 0.0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            QVRenderParams params;
            f.fill(&params, f.scene->getTimeForFrame(i));
            benchmark::DoNotOptimize(renderer.render(f.scene, params));
            benchmark::DoNotOptimize(params.getRenderedImage());
            ++frames;
        }
        seconds += secondsSince(start);
    }
    state.counters["fps"] = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

} // namespace

BENCHMARK(BM_HeadlessPlayback720p)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BareRenders720p)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
