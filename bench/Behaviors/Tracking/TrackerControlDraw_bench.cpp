// One display pass of the point tracker's canvas control with 50 tracks,
// each with a path through 24 tracked results, on an 800 × 600 viewer of an
// offscreen window (GL calls taken by the onscreen-control kit's CPU
// recorder, as in the control's tests):
// - ControlPass: the control's draw (the paths first, then every track's
//   handles and result marker, under the tracker's lock);
// - BareLines: the same lines and quads through the GL wrapper directly:
//   per track a 24-point line strip, its 24 key squares, the centre square,
//   its shadow and the result marker, with the colour set per track.
//   Goal: ControlPass within 2× BareLines.
//
// Measured (RelWithDebInfo, shared cores under the other builds, means of
// three): ControlPass 16.1 ms against BareLines 109 µs a pass, 148× (goal
// 2×: not met). A profile of the pass: about a quarter is getpid system
// calls, which libEGL makes each time a GL wrapper object is made (the
// kit's drawing helpers make one for every key square and colour, some
// 2,400 a pass); then dynamic casts and type-name comparisons across the
// libraries, and the channel reads of sampling every result again. Meeting
// the goal needs the kit to take one wrapper (and the selection state) per
// pass, and the paths to keep their samples until the results change.

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Tracking/QVAnalyseMotionBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/UI/QVTrackerOnscreenControl.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxSimpleCamera.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWColor.h>
#include <handlewick/HKCPUPickRecorder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 50, kKeys = 24;
const CMTime kDrawFrame = CMTimeMake(1, 30);

KWUUID drawClassOf(const char* name)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == name)
            return row.classID;
    return KWUUID();
}

struct DrawWorld {
    QVApplication app;
    rt::ManualLoop loop;
    std::unique_ptr<BHBehaviorsBundle> bundle;
    std::unique_ptr<QVDocument> document;
    ui::offscreen::Backend backend;
    std::unique_ptr<ui::Application> application;
    std::unique_ptr<ui::Window> window;
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<QVGLViewer> viewer;
    std::unique_ptr<QVOSCObjectDelegate> objects;
    std::unique_ptr<QVTrackerOnscreenControl> control;
    QVTracewiseTracker* tracker = nullptr;
    // The bare pass's points (view pixels) and colours.
    std::vector<std::vector<KWVector2<double>>> paths;
    std::vector<std::array<float, 4>> colours;

    DrawWorld()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::MainLoop::install(&loop);
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        bundle = std::make_unique<BHBehaviorsBundle>(&app);
        document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        QVSceneSettings& settings = scene->getSettings();
        settings.setFrameRate(30, false);
        settings.width = 1920;
        settings.height = 1080;
        const KWTimeRange range(kCMTimeZero, CMTimeMultiply(kDrawFrame, kKeys + 1));
        scene->setTimeRange(range);
        scene->setPlayRange(range);
        auto* footage = new QVFootage(nullptr, "clip", 7401);
        scene->addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/draw.mov")));
        clip->setVideo(640, 480, kKeys + 1, kDrawFrame);
        footage->setClip(clip);
        auto* element = dynamic_cast<QVImageElement*>(
            app.createSceneNode(drawClassOf("QVImageElement_Factory"), KWString("Clip"), 0));
        scene->addRootNodeBefore(element, footage);
        element->setFootage(footage, false, 0);
        element->setTimeExtent(range);
        auto* factory = QVAnalyseMotionBehavior_Factory::_instance;
        auto* analyse = dynamic_cast<QVAnalyseMotionBehavior*>(factory->createBehavior(factory->description(), 0));
        element->addBehavior(analyse, nullptr);
        analyse->getRootChannel()->setTimeExtent(range);
        tracker = analyse->getTracewiseTracker();
        while (tracker->getNumberOfTracks() < kTracks)
            tracker->addTrack();
        std::mt19937 random(777);
        std::uniform_real_distribution<double> place(-250, 250);
        for (int i = 0; i < kTracks; ++i) {
            QVTrack* track = tracker->getTrack(i);
            KWVector2<double> p(place(random), place(random) * 0.8);
            tracker->setTrackPosition(track, kCMTimeZero, p, false, true);
            for (int k = 0; k < kKeys; ++k) {
                track->result()->getX().getCurve()->setKeyframe(CMTimeMultiply(kDrawFrame, k), p.x + 2.0 * k);
                track->result()->getY().getCurve()->setKeyframe(CMTimeMultiply(kDrawFrame, k), p.y - 1.0 * k);
            }
        }

        application = std::make_unique<ui::Application>(backend, loop);
        window = std::make_unique<ui::Window>(*application, ui::Rect(0, 0, 800, 600));
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(1920, 1080));
        camera->setCrop(true);
        QVViewerState* state = document->getViewerState(0);
        state->setCurrentCamera(KWPtr<VxCamera>(camera));
        state->setCameraType(1);
        state->setCompensateAspectRatio(false);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.get());
        viewer->setViewerState(state);
        state->setOverlayOptions(0);
        window->contentView()->addSubview(viewer);
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        objects = std::make_unique<QVOSCObjectDelegate>(analyse->getRootChannel(), viewer.get(), viewer.get());
        control = std::make_unique<QVTrackerOnscreenControl>(viewer.get(), viewer.get(), objects.get(),
                                                             analyse->getRootChannel());
        // The bare pass draws what the control draws, at the same points.
        KWMatrix44Tmpl<double> w, local;
        viewer->getWorldToView(w);
        element->getTransformMatrix(&local, *viewer->renderState());
        for (int i = 0; i < kTracks; ++i) {
            QVTrack* track = tracker->getTrack(i);
            std::vector<KWVector2<double>> points;
            for (int k = 0; k < kKeys; ++k) {
                const CMTime t = CMTimeMultiply(kDrawFrame, k);
                const KWVector3<double> v = (w * local).transform(KWVector3<double>(
                    track->result()->getX().getValueAsDouble(t), track->result()->getY().getValueAsDouble(t), 0.0));
                points.emplace_back(v.x, v.y);
            }
            paths.push_back(std::move(points));
            const KWColor c = tracker->getTrackColor(track);
            colours.push_back({float(c.getRed()), float(c.getGreen()), float(c.getBlue()), float(c.getAlpha())});
        }
    }
};

DrawWorld& drawWorld()
{
    static DrawWorld* w = new DrawWorld();
    return *w;
}

void square(Rasterine::GL& gl, double x, double y, double half)
{
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(x - half, y - half);
    gl.vertex2d(x + half, y - half);
    gl.vertex2d(x + half, y + half);
    gl.vertex2d(x - half, y + half);
    gl.end();
}

void ControlPass(benchmark::State& state)
{
    DrawWorld& w = drawWorld();
    for (auto _ : state) {
        HKCPUPickRecorder recorder(800, 600);
        w.control->draw();
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}

void BareLines(benchmark::State& state)
{
    DrawWorld& w = drawWorld();
    for (auto _ : state) {
        HKCPUPickRecorder recorder(800, 600);
        Rasterine::GL gl;
        for (std::size_t i = 0; i < w.paths.size(); ++i) {
            const auto& c = w.colours[i];
            gl.color4f(0.0f, 0.0f, 0.0f, c[3]);
            gl.lineWidth(2.0f);
            gl.begin(Rasterine::GLenums::kLineStrip);
            for (const KWVector2<double>& p : w.paths[i])
                gl.vertex2d(p.x, p.y);
            gl.end();
            gl.color4f(c[0], c[1], c[2], c[3]);
            gl.lineWidth(1.0f);
            gl.begin(Rasterine::GLenums::kLineStrip);
            for (const KWVector2<double>& p : w.paths[i])
                gl.vertex2d(p.x, p.y);
            gl.end();
            for (const KWVector2<double>& p : w.paths[i])
                square(gl, p.x, p.y, 3.0);
            const KWVector2<double>& at = w.paths[i].front();
            square(gl, at.x + 1, at.y - 1, 7.5);
            square(gl, at.x, at.y, 7.5);
            square(gl, at.x, at.y, 6.0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}

} // namespace

BENCHMARK(ControlPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareLines)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
