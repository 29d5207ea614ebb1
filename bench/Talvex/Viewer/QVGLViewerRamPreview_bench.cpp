// RAM preview played in the window against RAM preview played headless, in
// the same program.
//
// The project is PLEXA_BENCH_LAYERS2D when set (the 1920 x 1080 reference
// scene of the bench-scenes folder, its pictures made by its gen_images.py),
// else samples/render/layers2d; frames 0 to 29 at the project's 30 frames a
// second (the frame-rate limit on, as a user plays). Each side first renders
// the range into the image cache with its own render parameters, as the
// Mark menu's Render Play Range and `plexa play --headless --ram-preview`
// do, then plays it from memory:
//
// - Window: a canvas viewer of the default window's canvas size (980 x 498)
//    in an offscreen window: the playback session's display timer hands each
//    cached frame to the viewer, which draws it (the view painter's graph
//    on GL, then the overlays).
// - Headless: the playback session with the export's parameters, as
//    `plexa play --headless --ram-preview` plays.
// - The application's own window (BM_AppWindowRamPreview): the program
//    itself, `plexa open PROJECT --play --frames 0-89 --ram-preview` on an X
//    server (DISPLAY, or an Xvfb of the benchmark's own when none is set),
//    against `plexa play PROJECT --headless --frames 0-89 --ram-preview`,
//    run in turns; the figures are the ones each prints. Counters
//    "window_fps", "headless_fps" and their "ratio" (goal: 0.9 or more).
//
// The range is cached once per side, then played three times.
// The main loop is a manual loop moved on by the time that really passed.
// Counter "fps": frames shown per second, first to last. Goal: (1) within
// 10 % of (2), the counter "ratio" of BM_WindowRamPreview at 0.9 or more.
//
// Measured (RelWithDebInfo, GL on llvmpipe, 15 cores shared at a load of
// about 20 to 30, the 1920 x 1080 scene): headless 29.4 frames a second; the
// window 20.9 (ratio 0.71) while the view painter resampled every frame,
// 26.3 (ratio 0.90) since a frame at the view's scale is placed without it.
// Nearly all of the window's time is the view painter's graph on llvmpipe
// (about 64 % of the samples in its generated code, 15 % more in the
// driver's texture work): the frame's upload, the placement, the view mode,
// the gamut clip, the display conversion and the dither, each a pass over
// the view. The Qt window adds the toolkit's composition of the window on
// the same rasterizer (`plexa open --play --ram-preview` measures it). On
// the machine at a load of about 5: headless 29.4, the offscreen canvas 29.4
// (ratio 1.00); the Qt window 20.7 frames a second against 29.4 headless.
// At a load of about 55: headless 29.4, the offscreen canvas 25.7 (ratio
// 0.88), the Qt window 6.3 to 10.3 (`plexa open samples/render/layers2d.plxn
// --play --frames 0-89 --ram-preview`, six runs). There the canvas's own
// drawing through the toolkit's GL widget takes about 70 ms a frame (7 of
// 11 s for 106 drawings), and llvmpipe's generated code and driver hold 77 %
// of all samples (perf, the X server included); the window's own painting is
// 0.5 s. The window also repaints its area under the canvas once or twice
// a frame; leaving that out changed nothing measurable (9.0 against 9.1
// frames a second, alternating runs), so the toolkit's composition of the
// GL widget with the window on the same rasterizer is where the rest goes.
//
// The canvas's GL views now draw in native child windows of their own (one
// blit and one swap of the view alone; the window around them stays on its
// raster backing store). BM_AppWindowRamPreview, run in turns with the
// toolkit's GL widget (before) and the child window (after), the machine at
// a load of 43 to 59: before 9.1 and 9.6 frames a second (ratio 0.31,
// 0.33), after 11.6 and 14.7 (ratio 0.39, 0.50), headless 29.4; at a load
// of about 70 the program's window plays at 12.9, as the offscreen canvas
// of BM_WindowRamPreview does (12.9): what the window adds is gone. At a
// load of about 30 the window played at 23.8 to 25.0 (`plexa open --play
// --ram-preview`, 90 frames). The rest is the view painter's graph on
// llvmpipe, on the main thread: 27 ms of a frame's 36 at a load of 30 (the
// swap 2 ms, the window's own painting 2 ms), nearly all in the
// rasterizer's generated code across its threads; LP_NUM_THREADS=4 gave
// about a fifth more at a load of 45 (16.1 and 17.0 against 13.1 and 14.3).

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
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRamCacheProgressController.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColor.h>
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
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPlayFrames = 30;
constexpr double kGiveUpSeconds = 600.0;
/// Thirty 1920 x 1080 frames in half floats, with room to spare.
constexpr std::uint64_t kImageCacheBytes = std::uint64_t(1536) << 20;

struct RamPreviewCanvas : canvasbench::PlaybackCanvas {
    QVRamCacheSilentProgressView progress{320, 180};
    double headlessFPS = 0.0;

    RamPreviewCanvas() : canvasbench::PlaybackCanvas(setup()) {}

    static canvasbench::CanvasSetup setup()
    {
        canvasbench::CanvasSetup s;
        const char* chosen = std::getenv("PLEXA_BENCH_LAYERS2D");
        s.project = chosen && *chosen ? std::string(chosen) : canvasbench::layers2dSample();
        s.playFrames = kPlayFrames;
        s.limitFrameRate = true;
        s.width = 980;
        s.height = 498;
        // Room for the range of one side at a time (each side empties it first).
        s.imageCacheBytes = kImageCacheBytes;
        s.giveUpSeconds = kGiveUpSeconds;
        return s;
    }

    bool fillExport(QVRenderParams* params, const CMTime& time)
    {
        // The processor where GL is a software rasterizer, as `plexa play`
        // and the canvas choose.
        return canvasbench::PlaybackCanvas::fillExport(
            params, time, QVPreferenceManager::Instance()->getCanvasRenderingTechnology());
    }

    /// The range rendered into the image cache with `filler`'s parameters.
    bool cache(QVRamCacheManager::ParamsFiller filler)
    {
        QVCacheManager::Instance()->clearImageCache();
        QVRamCacheManager& manager = QVRamCacheManager::sharedInstance();
        manager.setParamsFiller(std::move(filler));
        manager.setProgressView(&progress);
        manager.renderScene(scene, scene->getTimeForFrame(0), scene->getTimeForFrame(kPlayFrames - 1));
        const bool whole = !manager.failed() && manager.ramCacheDone(scene->getTimeForFrame(kPlayFrames - 1));
        manager.stopRamPreview();
        pumpUntil([&] { return !manager.answersPending(); });
        manager.setParamsFiller({});
        manager.setProgressView(nullptr);
        return whole;
    }
};

RamPreviewCanvas& ramPreviewCanvas()
{
    static RamPreviewCanvas* c = new RamPreviewCanvas; // kept to the end: render threads may outlive statics
    return *c;
}

/// Frames per second from the first frame shown to the last.
double rate(const std::vector<double>& shown)
{
    return shown.size() > 1 ? static_cast<double>(shown.size() - 1) / (shown.back() - shown.front()) : 0.0;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_HeadlessRamPreview(benchmark::State& state)
{
    RamPreviewCanvas& c = ramPreviewCanvas();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    if (!c.cache([&c](QVRenderParams* params, const CMTime& time) { return c.fillExport(params, time); })) {
        state.SkipWithError("the RAM preview did not cache the range");
        return;
    }
    double sum = 0.0;
    int passes = 0;
    for (auto _ : state) {
        KWPtr<QVPlaybackSession> session(new QVPlaybackSession(
            c.scene, [&c](QVRenderParams* params, const CMTime& time) { return c.fillExport(params, time); }));
        std::vector<double> shown;
        session->setFrameShown([&](const QVRenderResult&) { shown.push_back(now()); });
        session->start(c.scene->getTimeForFrame(0));
        const bool played = c.pumpUntil([&] { return shown.size() >= static_cast<std::size_t>(kPlayFrames); });
        session->stop();
        c.scene->getRenderManager()->abort(true);
        c.pumpUntil([&] { return session.useCount() <= 1; });
        if (!played) {
            state.SkipWithError("the session never showed the range");
            return;
        }
        sum += rate(shown);
        ++passes;
    }
    c.headlessFPS = passes ? sum / passes : 0.0;
    state.counters["fps"] = c.headlessFPS;
}

void BM_WindowRamPreview(benchmark::State& state)
{
    RamPreviewCanvas& c = ramPreviewCanvas();
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    double sum = 0.0;
    int passes = 0;
    QVGLViewer* viewer = c.viewer.get();
    // The canvas's own parameters: its requests find the cached frames.
    if (!c.cache([viewer](QVRenderParams* params, const CMTime& time) {
            return params && viewer->getRenderRequestRenderParams(*params, time);
        })) {
        state.SkipWithError("the RAM preview did not cache the range");
        return;
    }
    for (auto _ : state) {
        std::vector<double> shown;
        viewer->setFrameDisplayedHook([&](const CMTime&) { shown.push_back(now()); });
        viewer->startPlayback(c.scene->getTimeForFrame(0));
        const bool played = c.pumpUntil([&] { return shown.size() >= static_cast<std::size_t>(kPlayFrames); });
        viewer->stopPlayback();
        viewer->setFrameDisplayedHook({});
        c.scene->getRenderManager()->abort(true);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        if (!played) {
            state.SkipWithError("the window never showed the range");
            return;
        }
        sum += rate(shown);
        ++passes;
    }
    const double fps = passes ? sum / passes : 0.0;
    state.counters["fps"] = fps;
    state.counters["ratio"] = c.headlessFPS > 0.0 ? fps / c.headlessFPS : 0.0;
}

// --- The application's window -------------------------------------------------------------------

constexpr int kAppFrames = 90;

/// An X server of the benchmark's own while it lives, unless DISPLAY names one.
class OwnXServer {
public:
    OwnXServer()
    {
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            return;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error = "cannot make a pipe for Xvfb";
            return;
        }
        _pid = ::fork();
        if (_pid == 0) {
            // The server writes its display number to descriptor 3.
            ::dup2(fds[1], 3);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                    "-dpi", "96", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (_pid <= 0 || number.empty()) {
            error = "Xvfb did not start (Debian package xvfb)";
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~OwnXServer()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
            ::unsetenv("DISPLAY");
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    std::string error;

private:
    pid_t _pid = -1;
};

/// The frames per second a plexa run printed ("... first to last: R frames
/// per second ..."); 0 when it failed or printed none.
double plexaFPS(const std::string& arguments)
{
    // The offscreen canvas above set the toolkit's platform to offscreen in
    // this process: the program's window goes to the X server.
    const std::string command =
        std::string("QT_QPA_PLATFORM=xcb exec '" PLEXA_PROGRAM "' ").append(arguments).append(" 2>/dev/null");
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return 0.0;
    double fps = 0.0;
    char line[1024];
    while (std::fgets(line, sizeof line, out))
        if (const char* at = std::strstr(line, "first to last: "))
            fps = std::atof(at + std::strlen("first to last: "));
    return ::pclose(out) == 0 ? fps : 0.0;
}

void BM_AppWindowRamPreview(benchmark::State& state)
{
    OwnXServer server;
    if (!server.error.empty()) {
        state.SkipWithError(server.error.c_str());
        return;
    }
    const char* chosen = std::getenv("PLEXA_BENCH_LAYERS2D");
    const std::string project = "'" + (chosen && *chosen ? std::string(chosen) : canvasbench::layers2dSample()) + "'";
    const std::string range = " --frames 0-" + std::to_string(kAppFrames - 1) + " --ram-preview";
    double window = 0.0, headless = 0.0;
    int passes = 0;
    for (auto _ : state) {
        const double w = plexaFPS("open " + project + " --play" + range);
        const double h = plexaFPS("play " + project + " --headless" + range);
        if (w <= 0.0 || h <= 0.0) {
            state.SkipWithError(w <= 0.0 ? "plexa open --play --ram-preview failed" : "plexa play --headless failed");
            return;
        }
        window += w;
        headless += h;
        ++passes;
    }
    state.counters["window_fps"] = window / passes;
    state.counters["headless_fps"] = headless / passes;
    state.counters["ratio"] = window / headless;
}

} // namespace

BENCHMARK(BM_HeadlessRamPreview)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WindowRamPreview)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AppWindowRamPreview)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
