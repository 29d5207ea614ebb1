// A slider drag in the inspector against a bare baseline in the same
// program: 100 steps of the Opacity slider of 20 selected layers through the
// kit's row (the edit order per step, inside the drag's one capture)
// against setting the 20 opacity channels directly inside one capture.
// Goal: within 1.3x.
//
// The step values are random, so that no two steps set the same value.
// Run with --benchmark_counters_tabular=true; the ratio of the means is the
// figure.

#include <bench/support/BuiltInClass.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVFactories.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using benchsupport::classOf;

struct DragScene {
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    std::unique_ptr<QVObjCDocument> document;
    std::vector<QVElement*> layers;
    std::vector<double> steps;

    DragScene()
    {
        rt::MainLoop::install(&loop);
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVObjCDocument>();
        app.setCurrentDoc(document->getDocument());
        QVScene* scene = document->getDocument()->getScene();
        for (int l = 0; l < 20; ++l) {
            auto* layer = dynamic_cast<QVElement*>(
                app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Layer " + std::to_string(l)), 0));
            scene->addRootNodeAfter(layer, nullptr);
            layers.push_back(layer);
        }
        std::mt19937 random(1234);
        std::uniform_real_distribution<double> opacity(0.0, 1.0);
        for (int i = 0; i < 100; ++i)
            steps.push_back(opacity(random));
    }
    static DragScene& shared()
    {
        static DragScene* scene = new DragScene; // kept to the end of the program
        return *scene;
    }
    void endOfEvent()
    {
        rt::UndoManager* undo = document->undoManager();
        undo->closeEventGroup();
        undo->removeAllActions();
    }
};

void BM_SliderDragThroughTheKit(benchmark::State& state)
{
    DragScene& s = DragScene::shared();
    QVYtViewCtlrDelegate delegate(s.document->getDocument()->getScene());
    YNBuildContext context(false, KWString("bench"));
    context.setDelegate(&delegate);
    QVChanDoubleController row(&s.layers[0]->getOpacityChannel(), &context);
    row.setDelegate(&delegate);
    for (std::size_t l = 1; l < s.layers.size(); ++l)
        row.addAssociatedChannel(&s.layers[l]->getOpacityChannel());
    for (auto _ : state) {
        row.beginSliderDrag();
        for (double v : s.steps)
            row.sliderMovedTo(v);
        row.endSliderDrag();
        state.PauseTiming();
        s.endOfEvent();
        state.ResumeTiming();
    }
    state.counters["channels"] = static_cast<double>(s.layers.size());
}
BENCHMARK(BM_SliderDragThroughTheKit)->Unit(benchmark::kMillisecond);

void BM_DirectSetsInOneCapture(benchmark::State& state)
{
    DragScene& s = DragScene::shared();
    QVDocument* document = s.document->getDocument();
    QVScene* scene = document->getScene();
    for (auto _ : state) {
        document->startCaptureModifiedChannels(KWString("Undo Opacity"));
        for (double v : s.steps) {
            for (QVElement* layer : s.layers)
                layer->getOpacityChannel().setValue(scene->getCurrentTime(), v, true);
            document->postNotification(0x8);
        }
        document->endCaptureModifiedChannels();
        state.PauseTiming();
        s.endOfEvent();
        state.ResumeTiming();
    }
    state.counters["channels"] = static_cast<double>(s.layers.size());
}
BENCHMARK(BM_DirectSetsInOneCapture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
