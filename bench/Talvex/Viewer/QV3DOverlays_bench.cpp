// One redraw of the canvas's overlays and controls with every 3D overlay
// shown (camera strip, compass, cameras and lights, inset view) against the
// same redraw with the 3D overlays switched off, in the same program and
// GL context.
//
// samples/hello (a scene with a camera) in a 1280 x 720 viewer of an
// offscreen window at zoom 1 on llvmpipe; each redraw is the viewer's
// drawOnScreenControls followed by glFinish.
//
// Goal: (1) within 1.3x of (2).
//
// Measured (shared cores, load about 29 on 15): with 1,084 µs, without
// 854 µs real time (1.27x, goal met); CPU 328 against 202 µs (1.62x). The
// one attempt: the camera button's label is drawn into its texture only
// when the label or the backing scale changes (it was drawn on every
// redraw: 1,467 against 1,007 µs, 1.46x). What is left is the compass's
// geometry, drawn directly on every redraw (it has no cached texture yet).
//
// Measured again with the compass drawn in 3D into its offscreen texture
// and that texture reused between redraws (load about 16 on 15): with
// 1,669 µs, without 1,142 µs real time (1.46x, goal not met); CPU 692
// against 467 µs (1.48x). The attempt: the compass clears the depth buffer
// under itself only (it cleared the whole view twice a redraw: 1,509
// against 779 µs, CPU 650 against 432; the timings at this load vary by
// about a fifth). Where the rest goes was not profiled: the compass's GL
// state record and restore, its textured quad and the cameras', light's
// and inset's own drawing are the candidates.

#include "CanvasPlaybackKit.h"

#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <rasterine/GL.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Canvas3D : canvasbench::OffscreenCanvas {
    bool ready = false;

    Canvas3D()
    {
        // The overlays are made from their interface components.
        registerUIComponents();
        std::string why;
        if (!readProject(canvasbench::samplePath("hello/hello.plxn"), why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        showViewer(kWidth, kHeight, canvasbench::Framing::oneHundredPercent, false);
        waitForFrames(1, 100);
        document->getDocument()->getScene()->has3DObjects(true);
        for (int option : {8, 9, 10, 14})
            viewer->setOverlayOption(option, true);
        ready = viewer->displayedFrameCount() > 0 && viewer->overlays().size() >= 5;
    }

    void redraw(bool shown)
    {
        QVViewerState* state = viewer->getViewerState();
        const std::uint32_t o = state->getOverlayOptions();
        state->setOverlayOptions(shown ? (o | 0x8000) : (o & ~0x8000u));
        viewer->drawOnScreenControls();
        Rasterine::GL().finish();
    }
};

Canvas3D& canvas()
{
    static Canvas3D* c = new Canvas3D; // kept to the end: render threads may outlive statics
    return *c;
}

void run(benchmark::State& state, bool shown)
{
    Canvas3D& c = canvas();
    // The label textures made once.
    c.drawInViewer(state, c.ready, [&] { c.redraw(shown); }, [&] { c.redraw(shown); });
}

void BM_RedrawWith3DOverlays(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_RedrawWith3DOverlays)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_RedrawWithout3DOverlays(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_RedrawWithout3DOverlays)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

} // namespace
