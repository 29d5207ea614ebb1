// Playing in the window against playing headless, in the same program.
//
// samples/render/layers2d, frames 0 to 29, the frame-rate limit off (frames
// are shown as fast as they render), the image cache emptied before each
// pass so that every frame renders:
//
// - Window: a 640 x 360 canvas viewer of an offscreen window plays the range
//    once (`startPlayback`): scheduler, frame queue, builder jobs with the
//    viewer's render parameters, the display timer and the viewer's draw of
//    each frame.
// - Headless: the playback session `plexa play --headless` uses, with the
//    export's render parameters, on the same loop.
//
// The main loop is a manual loop moved on by the time that really passed,
// so both display timers fire as they would. Goal: (1) at 0.9 of (2) or
// better (frames shown per second, the counter "fps").
//
// Measured (RelWithDebInfo, GL on llvmpipe, the shared machine at a load of
// about 25 to 35, three passes of 30 frames each): headless 119 frames per
// second, the window 10.6: the window at 0.09 of headless playback. The goal
// is not met. A profile of the window's passes puts 58 % of the samples in
// llvmpipe's generated code: the viewer renders each frame with its own
// parameters at the canvas's size and draws it with the canvas's overlays
// on the processor's GL, where the headless session only takes the rendered
// frame; most of the rest is the render threads waiting on each other
// (barrier and futex waits). Meeting it would take a hardware GL device, or
// a playback draw that shows the rendered frame's texture without drawing
// the overlays again for every frame.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWPtr.h>
#include <paramlink/QVFactories.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include "CanvasPlaybackKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kPlayFrames = 30;

struct PlaybackCanvas : canvasbench::PlaybackCanvas {
    PlaybackCanvas() : canvasbench::PlaybackCanvas(setup()) {}

    static canvasbench::CanvasSetup setup()
    {
        canvasbench::CanvasSetup s;
        s.project = canvasbench::layers2dSample();
        s.playFrames = kPlayFrames;
        return s;
    }

    bool fill(QVRenderParams* params, const CMTime& time)
    {
        VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
        technology.setIsCPU(false);
        return fillExport(params, time, technology);
    }
};

PlaybackCanvas& playbackCanvas()
{
    static PlaybackCanvas* c = new PlaybackCanvas; // kept to the end: render threads may outlive statics
    return *c;
}

void BM_WindowPlayback(benchmark::State& state)
{
    PlaybackCanvas& c = playbackCanvas();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    double seconds = 0.0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        QVCacheManager::Instance()->clearImageCache();
        const std::uint64_t before = c.viewer->displayedFrameCount();
        const auto start = std::chrono::steady_clock::now();
        c.viewer->startPlayback(c.scene->getTimeForFrame(0));
        const bool played = c.pumpUntil([&] { return c.viewer->displayedFrameCount() >= before + kPlayFrames; });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += c.viewer->displayedFrameCount() - before;
        c.viewer->stopPlayback();
        c.scene->getRenderManager()->abort(true);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        if (!played) {
            state.SkipWithError("the window never showed the range");
            return;
        }
    }
    state.counters["fps"] = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

void BM_HeadlessPlayback(benchmark::State& state)
{
    PlaybackCanvas& c = playbackCanvas();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    double seconds = 0.0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        QVCacheManager::Instance()->clearImageCache();
        KWPtr<QVPlaybackSession> session(new QVPlaybackSession(
            c.scene, [&c](QVRenderParams* params, const CMTime& time) { return c.fill(params, time); }));
        int shown = 0;
        session->setFrameShown([&](const QVRenderResult&) { ++shown; });
        const auto start = std::chrono::steady_clock::now();
        session->start(c.scene->getTimeForFrame(0));
        const bool played = c.pumpUntil([&] { return shown >= kPlayFrames; });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += static_cast<std::uint64_t>(shown);
        session->stop();
        c.scene->getRenderManager()->abort(true);
        c.pumpUntil([&] { return session.useCount() <= 1; });
        if (!played) {
            state.SkipWithError("the session never showed the range");
            return;
        }
    }
    state.counters["fps"] = seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

} // namespace

BENCHMARK(BM_HeadlessPlayback)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WindowPlayback)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
