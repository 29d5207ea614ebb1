// One frame of the canvas overlays against drawing the same lines and
// textures with bare immediate-mode GL, in the same program and context.
//
// samples/hello in a 1280 x 720 viewer of an offscreen window at zoom 1,
// with 100 guides at random positions (fixed seed), over the viewer's own
// GL context and framebuffer (llvmpipe):
//
// - Overlays: grid, film zones, safe zones, guides and rulers with labels
//    (their label textures cached, as between two redraws without a pan),
//    each through renderWithDrawProperties, then glFinish.
// - Bare: the same segments, rectangles, ticks, dashed guide marks and two
//    label textures of the same sizes, drawn with glBegin/glEnd, then
//    glFinish.
//
// Goal: (1) within 1.5x of (2).

#include "CanvasPlaybackKit.h"

#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/Viewer/QVFilmZonesOverlay.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVGuidesOverlay.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/QVSafeZonesOverlay.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The view's size in pixels. drawBare also derives the ruler strips and the label texture sizes
// from these two, so both sides keep covering the same area if they change.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct OverlayCanvas : canvasbench::OffscreenCanvas {
    std::vector<std::unique_ptr<QVOverlay>> overlays;
    // Not owned: it points into overlays, and drawBare asks it for the tick positions.
    QVRulersOverlay* rulers = nullptr;
    // Zero until drawBare first runs; GL never hands out 0 as a texture name.
    unsigned textures[2] = {0, 0};
    bool ready = false;

    // An unreadable project returns early with ready still false and no overlays, so nothing may
    // be drawn before ready is checked.
    OverlayCanvas()
    {
        std::string why;
        if (!readProject(canvasbench::samplePath("hello/hello.plxn"), why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        QVDocument* core = document->getDocument();
        QVScene* scene = core->getScene();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(-320, 320), y(-180, 180);
        // The loop tests how many guides the set holds, not how many were inserted, so an insert
        // that added nothing is tried again with fresh numbers. Even sizes give a vertical guide
        // and odd ones a horizontal guide: 0 vertical, 1 horizontal, and so on. Positions are
        // whole numbers inside a 640 x 360 frame centred on the origin.
        while (scene->getGuides().size() < 100) {
            const bool vertical = scene->getGuides().size() % 2 == 0;
            scene->getGuides().insert(QVGuide(static_cast<float>(std::round(vertical ? x(random) : y(random))), vertical));
        }
        // The viewer's state, with its on-screen controls chosen before it is shown.
        core->getViewerState(0)->setOSCOptions(30);
        showViewer(kWidth, kHeight, canvasbench::Framing::oneHundredPercent, false);
        waitForFrames(1, 100);
        // The order of these calls is the drawing order, so the rulers come last, over the lines.
        add<QVGridOverlay>();
        add<QVFilmZonesOverlay>();
        add<QVSafeZonesOverlay>();
        add<QVGuidesOverlay>();
        rulers = add<QVRulersOverlay>();
        // The wait's own result is not used; the viewer's frame count decides.
        ready = viewer->displayedFrameCount() > 0;
    }

    // The returned pointer stays valid while overlays grows, since only the unique_ptrs move, not
    // the objects they own.
    template <class T>
    T* add()
    {
        auto overlay = std::make_unique<T>(viewer.get(), viewer.get(), nullptr, nullptr);
        overlay->setViewerView(viewer.get());
        T* raw = overlay.get();
        overlays.push_back(std::move(overlay));
        return raw;
    }

    // One unit becomes one pixel with the origin at the bottom left, so the top ruler lies at y
    // 704 to 720. Both sides start with this, so neither inherits the other's matrices. The
    // modelview stack is left current, which drawBare's pushMatrix and multMatrixd rely on.
    static void pixelSpace(Rasterine::GL& gl)
    {
        gl.viewport(0, 0, kWidth, kHeight);
        gl.matrixMode(Rasterine::GLenums::kProjection);
        gl.loadIdentity();
        gl.ortho(0, kWidth, 0, kHeight, -1, 1);
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.loadIdentity();
    }

    void drawOverlays()
    {
        Rasterine::GL gl;
        pixelSpace(gl);
        for (const std::unique_ptr<QVOverlay>& overlay : overlays)
            overlay->renderWithDrawProperties(nullptr);
        // Waits until GL has carried out the commands, so the time covers the drawing and not just
        // the queueing.
        gl.finish();
    }

    // The same primitives drawn bare.
    void drawBare()
    {
        Rasterine::GL gl;
        pixelSpace(gl);
        if (!textures[0]) {
            gl.genTextures(2, textures);
            // One buffer serves both uploads: 4 x 1280 x 16 is 81,920 bytes, and the 16 x 720
            // texture reads only 46,080 of them.
            std::vector<unsigned char> pixels(4u * kWidth * 16, 0);
            for (unsigned t : textures) {
                gl.bindTexture(Rasterine::GLenums::kTexture2D, t);
                // GL's default minifying filter wants mipmaps; with level 0 alone the texture
                // would be incomplete and not sampled.
                gl.texParameteri(Rasterine::GLenums::kTexture2D, Rasterine::GLenums::kTextureMinFilter,
                                 static_cast<int>(Rasterine::GLenums::kNearest));
                gl.texImage2D(Rasterine::GLenums::kTexture2D, 0, static_cast<int>(Rasterine::GLenums::kRGBA8),
                              t == textures[0] ? kWidth : 16, t == textures[0] ? 16 : kHeight, 0,
                              Rasterine::GLenums::kRGBA, Rasterine::GLenums::kUnsignedByte, pixels.data());
            }
        }
        KWMatrix44Tmpl<double> m;
        viewer->getFilmToViewTransform(m);
        double gm[16];
        // GL reads matrices column by column, so row r, column c goes to 4 * c + r; m(0, 3), for
        // one, lands in gm[12], GL's x translation.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                gm[4 * c + r] = m(r, c);
        gl.enable(Rasterine::GLenums::kBlend);
        // From here to popMatrix coordinates are the film's, centred on the origin; the rulers
        // after it are in pixels again.
        gl.pushMatrix();
        gl.multMatrixd(gm);
        gl.color4f(0.5f, 0.5f, 0.5f, 1);
        gl.begin(Rasterine::GLenums::kLines);
        for (const QVOverlaySegment& s : qvGridSegments(640, 360, 80)) {
            gl.vertex2f(s.x1, s.y1);
            gl.vertex2f(s.x2, s.y2);
        }
        for (const QVOverlaySegment& s : qvFilmZoneSegments(640, 360, 1.3333f)) {
            gl.vertex2f(s.x1, s.y1);
            gl.vertex2f(s.x2, s.y2);
        }
        gl.end();
        // Two safe zones about the centre: 0.9 gives 288 by 162 to each side, 0.8 gives 256 by
        // 144. The line loop closes itself, so four corners are enough.
        for (float f : {0.9f, 0.8f}) {
            gl.begin(Rasterine::GLenums::kLineLoop);
            gl.vertex2f(-320 * f, -180 * f);
            gl.vertex2f(320 * f, -180 * f);
            gl.vertex2f(320 * f, 180 * f);
            gl.vertex2f(-320 * f, 180 * f);
            gl.end();
        }
        // One begin/end pair for each guide. The ends at 400 and 700 lie beyond half the view (360
        // and 640), so at zoom 1 with the frame centred each line crosses the whole view.
        for (const QVGuide& g : document->getDocument()->getScene()->getGuides()) {
            gl.begin(Rasterine::GLenums::kLines);
            if (g.vertical) {
                gl.vertex2f(g.location, -400);
                gl.vertex2f(g.location, 400);
            } else {
                gl.vertex2f(-700, g.location);
                gl.vertex2f(700, g.location);
            }
            gl.end();
        }
        gl.popMatrix();
        // Rulers: strips, corner, ticks, labels and the guides' dashed marks.
        gl.begin(Rasterine::GLenums::kQuads);
        // Each row is left, bottom, right, top: the top strip, the left strip, then the 16 x 16
        // corner between them, with no overlap.
        const double quads[3][4] = {
            {16, kHeight - 16.0, kWidth, kHeight}, {0, 0, 16, kHeight - 16.0}, {0, kHeight - 16.0, 16, kHeight}};
        for (const auto& q : quads) {
            gl.vertex2d(q[0], q[1]);
            gl.vertex2d(q[2], q[1]);
            gl.vertex2d(q[2], q[3]);
            gl.vertex2d(q[0], q[3]);
        }
        gl.end();
        gl.begin(Rasterine::GLenums::kLines);
        // The ticks are the ruler overlay's own, so both sides draw the same number at the same
        // places.
        for (const QVRulerGeometry::Mark& t : rulers->horizontalTicks()) {
            gl.vertex2d(t.view, kHeight - 14.0);
            gl.vertex2d(t.view, kHeight - 2.0);
        }
        for (const QVRulerGeometry::Mark& t : rulers->verticalTicks()) {
            gl.vertex2d(2.0, t.view);
            gl.vertex2d(14.0, t.view);
        }
        gl.end();
        gl.enable(Rasterine::GLenums::kTexture2D);
        // Each quad has its texture's size, so one texel falls on one pixel. Both start at the
        // bottom-left corner.
        for (int i = 0; i < 2; ++i) {
            gl.bindTexture(Rasterine::GLenums::kTexture2D, textures[i]);
            const double w = i == 0 ? kWidth : 16, h = i == 0 ? 16 : kHeight;
            gl.begin(Rasterine::GLenums::kQuads);
            gl.texCoord2f(0, 0);
            gl.vertex2d(0, 0);
            gl.texCoord2f(1, 0);
            gl.vertex2d(w, 0);
            gl.texCoord2f(1, 1);
            gl.vertex2d(w, h);
            gl.texCoord2f(0, 1);
            gl.vertex2d(0, h);
            gl.end();
        }
        // Texturing must be off again for the dashes below and for the next frame's untextured
        // lines and strips.
        gl.bindTexture(Rasterine::GLenums::kTexture2D, 0);
        gl.disable(Rasterine::GLenums::kTexture2D);
        // One mark for each of the 100 guides: d runs 0, 2, ... 14, which makes eight one-pixel
        // dashes across the 16-pixel strip.
        for (int i = 0; i < 100; ++i) {
            gl.begin(Rasterine::GLenums::kLines);
            for (int d = 0; d < 16; d += 2) {
                gl.vertex2d(d, 100.0 + i);
                gl.vertex2d(d + 1, 100.0 + i);
            }
            gl.end();
        }
        gl.finish();
    }
};

// Built on first use and shared by both benchmarks, so they draw the same guides in the same
// context.
OverlayCanvas& overlayCanvas()
{
    static OverlayCanvas* c = new OverlayCanvas; // kept to the end: render threads may outlive statics
    return *c;
}

// Both benchmarks hand over the same preparatory overlay drawing; only the measured draw differs.
template <class Draw>
void runInViewer(benchmark::State& state, Draw draw)
{
    OverlayCanvas& c = overlayCanvas();
    // The label textures made once.
    c.drawInViewer(state, c.ready, [&] { c.drawOverlays(); }, [&] { draw(c); });
}

void BM_OverlaysFrame(benchmark::State& state)
{
    runInViewer(state, [](OverlayCanvas& c) { c.drawOverlays(); });
}
// Wall time, because llvmpipe rasterizes on threads of its own, whose work this thread's CPU time
// would leave out.
BENCHMARK(BM_OverlaysFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_BareImmediateModeFrame(benchmark::State& state)
{
    runInViewer(state, [](OverlayCanvas& c) { c.drawBare(); });
}
BENCHMARK(BM_BareImmediateModeFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace
