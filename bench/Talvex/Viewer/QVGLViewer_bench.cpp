// The canvas viewer's way from a time notification to the frame on screen,
// against the bare way to the same picture in the same program.
//
// samples/hello in a 1280 x 720 viewer of an offscreen window, at zoom 1,
// the image cache inhibited, each iteration on another frame (frames 0 to
// 299 in a shuffled order, so no cache or predictor learns the sequence):
//
// - Notification: the scene moves to the frame, the viewer gets the time
//    notification (0x2), posts its evaluation and render jobs to the render
//    queue; the result comes back through the mailbox and the main loop's
//    post and is displayed.
// - Bare: the same frame rendered through the render manager's GLRenderer
//    on the calling thread and its texture drawn at once
//    (`updateDisplayAtCurrentFrame`).
//
// Goal: (1) within 1.2x of (2).

#include "CanvasPlaybackKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

struct Canvas : canvasbench::OffscreenCanvas {
    std::vector<int> order;
    std::size_t next = 0;
    bool ready = false;

    Canvas()
    {
        std::string why;
        if (!readProject(canvasbench::samplePath("hello/hello.plxn"), why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        showViewer(1280, 720, canvasbench::Framing::oneHundredPercent, true);
        if (QVCacheManager* cache = QVCacheManager::Instance())
            cache->inhibit(true);
        order.resize(300);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(5));
        ready = waitForFrames(1);
    }

    void moveToNextFrame()
    {
        QVScene* scene = document->getDocument()->getScene();
        scene->setCurrentTime(CMTimeMultiply(scene->getFrameDuration(), order[next++ % order.size()]));
    }
};

Canvas& canvas()
{
    static Canvas* c = new Canvas; // kept to the end: render threads may outlive statics
    return *c;
}

void BM_NotificationToFrameDisplayed(benchmark::State& state)
{
    Canvas& c = canvas();
    if (!c.ready) {
        state.SkipWithError("the canvas never showed its first frame");
        return;
    }
    for (auto _ : state) {
        const std::uint64_t shown = c.viewer->displayedFrameCount();
        c.moveToNextFrame();
        c.viewer->notify(0x2);
        if (!c.waitForFrames(shown + 1)) {
            state.SkipWithError("a frame never reached the canvas");
            return;
        }
    }
}
BENCHMARK(BM_NotificationToFrameDisplayed)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_BareRenderAndDraw(benchmark::State& state)
{
    Canvas& c = canvas();
    if (!c.ready) {
        state.SkipWithError("the canvas never showed its first frame");
        return;
    }
    for (auto _ : state) {
        c.moveToNextFrame();
        if (!c.viewer->updateDisplayAtCurrentFrame()) {
            state.SkipWithError("the synchronous render failed");
            return;
        }
    }
}
BENCHMARK(BM_BareRenderAndDraw)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

