// One drag step of the transform control's right-edge handle over 50
// selected elements (every one rescaled about its own left edge, one undo
// capture open), against setting the same channels (scale and position) of
// the 50 directly in the same program (goal: within 1.5x).
//
// Inputs: 50 elements at random places and sizes in one layer of a
// 1920 x 1080 scene, in an 800 x 600 viewer of an offscreen window; the
// drag cycles through 4,096 random pointer positions.
//
// Measured (RelWithDebInfo, shared cores under load, CPU time): a drag step
// 319 us, the direct settings 218 us (1.46x, inside the goal). The step
// adds to the direct settings, for each element, two reads of its
// local-to-world matrix and of its parent's inverse (keeping the opposite
// edge in place) and a second position write that takes up the pixel aspect.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVTransformOSC.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kElements = 50;
constexpr std::size_t kPoints = 4096;

class Box : public QVElement {
public:
    Box(QVFactory* factory, const KWRect<double>& box) : QVElement(factory, KWString("Box"), 0), box(box) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    KWRect<double> box;
};

KWUUID classOf(const char* name)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == name)
            return row.classID;
    return KWUUID();
}

struct Canvas {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 600)};
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::shared_ptr<QVGLViewer> viewer;
    std::vector<Box*> boxes;
    QVTransformOSC* control = nullptr;

    Canvas()
    {
        rt::MainLoop::install(&loop);
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        scene->getSettings().width = 1920;
        scene->getSettings().height = 1080;
        auto* layer = dynamic_cast<QVGroup*>(app.createSceneNode(classOf("QVGroup_Factory"), KWString("Layer"), 0));
        scene->addRootNode(layer);
        QVFactory* factory = QVFactories::getInstance().findFactory(classOf("QVElement_Factory"));
        std::mt19937 random(11);
        std::uniform_real_distribution<double> place(-400.0, 400.0), size(20.0, 200.0);
        for (int i = 0; i < kElements; ++i) {
            const double w = size(random), h = size(random);
            auto* box = new Box(factory, KWRect<double>(-w / 2, -h / 2, w, h));
            layer->addDescendantAfter(box, nullptr);
            box->setTranslation(place(random), place(random), 0, kCMTimeZero);
            boxes.push_back(box);
        }
        // The dragged one last, at the centre, so that its handle is where we press.
        boxes.back()->setTranslation(0, 0, 0, kCMTimeZero);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.get());
        viewer->setViewerState(document->getViewerState(0));
        window.contentView()->addSubview(viewer);
        viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        for (Box* b : boxes)
            scene->selectObject(b, true, false);
        viewer->onScreenControlsSelectionChanged();
        for (HKOnScreenControl* c : viewer->onScreenControls())
            if (auto* t = dynamic_cast<QVTransformOSC*>(c); t && t->objectDelegate()->getSceneNode() == boxes.back())
                control = t;
    }
    ~Canvas()
    {
        viewer->removeFromSuperview();
        viewer.reset();
        document.reset();
        theApp = nullptr;
        rt::MainLoop::install(nullptr);
    }
    ui::Event at(ui::EventType type, double x, double y) const
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{x, 600 - y};
        e.clickCount = 1;
        return e;
    }
};

std::vector<double> pointerXs()
{
    std::mt19937 random(12);
    std::uniform_real_distribution<double> x(450.0, 700.0);
    std::vector<double> xs(kPoints);
    for (double& v : xs)
        v = x(random);
    return xs;
}

void BM_TransformControlDragStep(benchmark::State& state)
{
    Canvas canvas;
    if (!canvas.control || canvas.viewer->onScreenControls().size() != kElements) {
        state.SkipWithError("the transform controls were not made");
        return;
    }
    KWVector2<double> handle;
    canvas.control->viewPointOfPart(QVTransformOSC::kRight, handle);
    canvas.viewer->mouseMoved(canvas.at(ui::EventType::mouseMoved, handle.x, handle.y));
    canvas.viewer->mouseDown(canvas.at(ui::EventType::leftMouseDown, handle.x, handle.y));
    const std::vector<double> xs = pointerXs();
    std::size_t i = 0;
    for (auto _ : state) {
        canvas.viewer->mouseDragged(canvas.at(ui::EventType::leftMouseDragged, xs[i], handle.y));
        i = (i + 1) % kPoints;
    }
    canvas.viewer->mouseUp(canvas.at(ui::EventType::leftMouseUp, xs[i], handle.y));
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_SettingTheSameChannelsDirectly(benchmark::State& state)
{
    Canvas canvas;
    const std::vector<double> xs = pointerXs();
    std::size_t i = 0;
    for (auto _ : state) {
        const double f = xs[i] / 500.0;
        for (Box* b : canvas.boxes) {
            b->setScale(f, 1.0, 1.0, kCMTimeZero);
            b->setTranslation(f * 10.0, 0.0, 0.0, kCMTimeZero);
        }
        i = (i + 1) % kPoints;
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

} // namespace

BENCHMARK(BM_TransformControlDragStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingTheSameChannelsDirectly)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
