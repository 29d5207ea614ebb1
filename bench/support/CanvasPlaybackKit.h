// What the canvas playback benchmarks share: a project read into a canvas
// viewer of an offscreen window on a manual main loop, its play range set,
// the loop moved on by the time that really passed, and the export's render
// parameters that the headless side of each benchmark renders with.
//
// Header-only; each benchmark is its own program.

#pragma once

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <paramlink/QVFactories.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace canvasbench {

/// samples/render/layers2d of the checkout.
inline std::string layers2dSample()
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return std::string(source ? source : PLEXA_BENCH_SOURCE_DIR) + "/samples/render/layers2d.plxn";
}

/// How a canvas is set up.
struct CanvasSetup {
    std::string project;
    int playFrames = 30;
    bool limitFrameRate = false;
    double width = 640, height = 360;
    std::uint64_t imageCacheBytes = std::uint64_t(256) << 20;
    /// How long pumpUntil waits at most.
    double giveUpSeconds = 120.0;
};

/// The project of `setup` in a canvas that has shown its first frame;
/// `error` says what failed otherwise.
struct PlaybackCanvas {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVGLViewer> viewer;
    QVScene* scene = nullptr;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::string error;
    double giveUpSeconds = 120.0;

    explicit PlaybackCanvas(const CanvasSetup& setup) : giveUpSeconds(setup.giveUpSeconds)
    {
        rt::MainLoop::install(&loop);
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVObjCDocument>();
        if (!document->readFromURL(setup.project, kQVProjectTypeIdentifier, &error)) {
            error = "cannot read " + setup.project + ": " + error;
            return;
        }
        QVDocument* core = document->getDocument();
        scene = core->getScene();
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        const CMTime start = scene->getTimeForFrame(0);
        scene->setPlayRange(KWTimeRange(start, CMTimeSubtract(scene->getTimeForFrame(setup.playFrames), start)));
        QVPreferenceManager::Instance()->setLimitFrameRate(setup.limitFrameRate);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, setup.width, setup.height));
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, setup.width, setup.height));
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        viewer->selectCamera(0, false);
        window->contentView()->addSubview(viewer);
        viewer->fitInWindow();
        window->makeKeyAndOrderFront();
        viewer->setPlayMode(0);
        QVCacheManager::Instance()->setImageCache(setup.imageCacheBytes);
        if (!pumpUntil([&] { return viewer->displayedFrameCount() > 0; }))
            error = "the canvas never showed its first frame";
    }

    /// Moves the loop on by the time that passed, until `done` or the limit.
    template <class Done>
    bool pumpUntil(Done done)
    {
        const auto began = std::chrono::steady_clock::now();
        last = began;
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - began).count() > giveUpSeconds)
                return false;
            ui::offscreen::advance(application, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            std::this_thread::yield();
        }
        return true;
    }

    /// The export's render parameters at `time` with `technology`, as
    /// `plexa play --headless` renders.
    bool fillExport(QVRenderParams* params, const CMTime& time, const VxRenderingTechnology& technology)
    {
        const int bits = technology.getBitsPerChannel();
        const int depth = bits == 8 ? 0 : bits == 16 ? 1 : 2;
        QVFillExportRenderParams(*document->getDocument(), time, -1, false, 1.0f, 1.0f, depth,
                                 KWColorSpaceCache::sRGB(), scene->getWorkingColorSpace(),
                                 KWImageAttributes::kImageTypeBitmap, technology, 0, *params);
        return true;
    }
};

} // namespace canvasbench
