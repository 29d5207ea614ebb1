// What the canvas and interface benchmarks share: the application on a
// manual main loop with an offscreen window system and the built-in
// factories; a project read into a canvas viewer of an offscreen window; for
// playback, its play range set, the loop moved on by the time that really
// passed, and the export's render parameters that the headless side of each
// benchmark renders with.
//
// Header-only; each benchmark is its own program.

#pragma once

#include "ProjectBenchKit.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Application.h>
#include <ui/GLView.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace canvasbench {

/// `relative` below samples/ of the checkout.
inline std::string samplePath(const std::string& relative)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return std::string(source ? source : PLEXA_BENCH_SOURCE_DIR) + "/samples/" + relative;
}

/// samples/render/layers2d of the checkout.
inline std::string layers2dSample() { return samplePath("render/layers2d.plxn"); }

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

/// The application on a manual main loop with the offscreen window system,
/// the built-in factories registered and no interface of its own.
struct OffscreenApp {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;

    OffscreenApp()
    {
        rt::MainLoop::install(&loop);
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
    }

    /// The interface components overlays and controls are made from.
    static void registerUIComponents()
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    }

    /// Reads `path` into `document`; `error` says why it could not.
    bool readProject(const std::string& path, std::string& error)
    {
        document = std::make_unique<QVObjCDocument>();
        std::string why;
        if (document->readFromURL(path, kQVProjectTypeIdentifier, &why))
            return true;
        error = "cannot read " + path + ": " + why;
        return false;
    }

    /// `groups` root groups of `layersPerGroup` image layers each, named
    /// "Group N" and "Layer N", added to the scene of `document`.
    void addGroupsOfLayers(int groups, int layersPerGroup)
    {
        const KWUUID groupClass = projectbench::classOf("QVGroup_Factory");
        const KWUUID imageClass = projectbench::classOf("QVImageElement_Factory");
        QVScene* scene = document->getDocument()->getScene();
        for (int g = 0; g < groups; ++g) {
            auto* group =
                dynamic_cast<QVGroup*>(app.createSceneNode(groupClass, KWString("Group " + std::to_string(g)), 0));
            scene->addRootNodeAfter(group, nullptr);
            for (int l = 0; l < layersPerGroup; ++l)
                group->addDescendantAfter(
                    app.createSceneNode(imageClass, KWString("Layer " + std::to_string(l)), 0), nullptr);
        }
    }
};

/// How the canvas viewer frames the scene when it is shown.
enum class Framing { fitInWindow, oneHundredPercent };

/// An offscreen application with a canvas viewer on the document's first
/// viewer state.
struct OffscreenCanvas : OffscreenApp {
    std::shared_ptr<QVGLViewer> viewer;

    /// A `width` x `height` window filled by the viewer, framed by `framing`,
    /// on the first camera where `selectFirstCamera`, brought to the front.
    void showViewer(double width, double height, Framing framing, bool selectFirstCamera)
    {
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, width, height));
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, width, height));
        QVDocument* core = document->getDocument();
        viewer->setDocument(core);
        viewer->setViewerState(core->getViewerState(0));
        if (selectFirstCamera)
            viewer->selectCamera(0, false);
        window->contentView()->addSubview(viewer);
        if (framing == Framing::fitInWindow)
            viewer->fitInWindow();
        else
            viewer->zoomToOneHundred();
        window->makeKeyAndOrderFront();
    }

    /// Runs the render queue and the main loop (no time passing) until the
    /// viewer has shown `count` frames, for `rounds` rounds at the most.
    bool waitForFrames(std::uint64_t count, int rounds = 1000)
    {
        for (int i = 0; i < rounds && viewer->displayedFrameCount() < count; ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            ui::offscreen::advance(application, 0);
        }
        return viewer->displayedFrameCount() >= count;
    }

    /// `state`'s iterations of `draw` with the viewer's GL context current
    /// and its framebuffer bound, after one `warmUp` outside the timing (what
    /// is made once, such as label textures). Skips where not `ready`.
    template <class WarmUp, class Draw>
    void drawInViewer(benchmark::State& state, bool ready, WarmUp warmUp, Draw draw)
    {
        if (!ready) {
            state.SkipWithError("the canvas never showed its first frame");
            return;
        }
        ui::GLView::CurrentSentry current(*viewer);
        if (!current.isCurrent()) {
            state.SkipWithError("the viewer has no GL context");
            return;
        }
        Rasterine::GL gl;
        gl.bindFramebuffer(Rasterine::GLenums::kFramebuffer, viewer->framebuffer());
        warmUp();
        for (auto _ : state)
            draw();
    }
};

/// The project of `setup` in a canvas that has shown its first frame;
/// `error` says what failed otherwise.
struct PlaybackCanvas : OffscreenCanvas {
    QVScene* scene = nullptr;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::string error;
    double giveUpSeconds = 120.0;

    explicit PlaybackCanvas(const CanvasSetup& setup) : giveUpSeconds(setup.giveUpSeconds)
    {
        if (!readProject(setup.project, error))
            return;
        QVDocument* core = document->getDocument();
        scene = core->getScene();
        if (!scene->getRenderManager())
            scene->setRenderManager(new QVRenderManager(scene));
        const CMTime start = scene->getTimeForFrame(0);
        scene->setPlayRange(KWTimeRange(start, CMTimeSubtract(scene->getTimeForFrame(setup.playFrames), start)));
        QVPreferenceManager::Instance()->setLimitFrameRate(setup.limitFrameRate);
        showViewer(setup.width, setup.height, Framing::fitInWindow, true);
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
