// Expose over 40 layers: (1) opening it (the listing and the layout of 40
// tiles) and its first draw (each object's graph built and the world
// rendered over the view on the graphics processor), against (2) rendering
// the same frame once on the canvas (the scene's frame node rendered into
// a texture of the view's size), in the same program and GL context.
//
// samples/render/layers2d (five image layers) with its layers duplicated
// three times over (40 image layers) in a 640 x 480 viewer of an offscreen
// window at zoom 1 on llvmpipe; each draw ends with glFinish.
//
// Goal: (1) per frame within 1.5x of (2) (the open animation draws once a
// frame at 60 frames a second).
//
// Measured (shared cores, load about 13 on 15): (1) 76.1 ms, (2) 71.5 ms
// real time (1.06x, goal met); CPU 34.9 against 34.5 ms. On llvmpipe
// neither holds 60 frames a second at this size: each is one render of 40
// image layers in software GL.

#include "CanvasPlaybackKit.h"

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/Viewer/QVExposeOverlay.h>

#include <Vantrix/VxNimbrel.h>

#include <pictora/RSNimbrel.h>
#include <rasterine/GL.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kExposeBenchWidth = 640;
constexpr int kExposeBenchHeight = 480;

struct ExposeCanvas : canvasbench::OffscreenCanvas {
    double clock = 100.0;
    std::size_t layers = 0;
    bool ready = false;

    ExposeCanvas()
    {
        registerUIComponents();
        std::string why;
        if (!readProject(canvasbench::layers2dSample(), why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return;
        }
        QVScene* scene = document->getDocument()->getScene();
        // 5 → 10 → 20 → 40 image layers.
        for (int round = 0; round < 3; ++round) {
            scene->clearSelection();
            for (QVImageElement* e : images())
                scene->selectObject(e, true, false);
            scene->duplicateSelected();
        }
        scene->clearSelection();
        layers = images().size();
        showViewer(kExposeBenchWidth, kExposeBenchHeight, canvasbench::Framing::oneHundredPercent, false);
        waitForFrames(1, 100);
        QVExposeOverlay::setClock([this] { return clock; });
        ready = viewer->displayedFrameCount() > 0 && layers == 40;
    }

    std::vector<QVImageElement*> images() const
    {
        std::vector<QVImageElement*> out;
        QVScene* scene = document->getDocument()->getScene();
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if (auto* e = dynamic_cast<QVImageElement*>(*it))
                out.push_back(e);
        return out;
    }

    /// Opens expose on every object, draws it once, and closes it at once.
    bool exposeOnce()
    {
        viewer->enableExposeAllObjects();
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        if (!expose)
            return false;
        viewer->makeCurrent();
        expose->draw();
        Rasterine::GL().finish();
        const bool drawn = expose->picturesDrawn();
        viewer->removeOverlay(expose);
        return drawn;
    }

    /// The canvas's frame once: the scene's frame node into a texture of the
    /// view's size.
    bool canvasOnce()
    {
        QVScene* scene = document->getDocument()->getScene();
        QVRenderParams params;
        viewer->getRenderParams(params, true, scene->getCurrentTime());
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
        if (!renderer)
            return false;
        viewer->makeCurrent();
        GLRenderer gl;
        std::int64_t abort = 0;
        NBRef<NBNode> node = gl.getFrameNode(scene, params, renderer.get(), &abort);
        const Rasterine::TextureHandle texture = VxNimbrel::renderNodeToTexture(
            renderer.get(), node, KWRect<int>(0, 0, kExposeBenchWidth, kExposeBenchHeight), KWPixelFormat::kARGB8,
            params.getWorkingColorSpace(), params.getRenderingTechnology());
        Rasterine::GL().finish();
        RSNimbrel::Instance().releaseRenderer(renderer);
        return !texture.isNull();
    }
};

ExposeCanvas& exposeCanvas()
{
    static ExposeCanvas* canvas = new ExposeCanvas();
    return *canvas;
}

void BM_ExposeOpenAndFirstDraw40Layers(benchmark::State& state)
{
    ExposeCanvas& c = exposeCanvas();
    if (!c.ready) {
        state.SkipWithError("the canvas did not show its frame with 40 layers");
        return;
    }
    for (auto _ : state)
        if (!c.exposeOnce()) {
            state.SkipWithError("expose drew no pictures");
            return;
        }
}
BENCHMARK(BM_ExposeOpenAndFirstDraw40Layers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CanvasFrameOnce40Layers(benchmark::State& state)
{
    ExposeCanvas& c = exposeCanvas();
    if (!c.ready) {
        state.SkipWithError("the canvas did not show its frame with 40 layers");
        return;
    }
    for (auto _ : state)
        if (!c.canvasOnce()) {
            state.SkipWithError("the frame did not render");
            return;
        }
}
BENCHMARK(BM_CanvasFrameOnce40Layers)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
