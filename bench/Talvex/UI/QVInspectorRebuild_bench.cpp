// The inspector's properties tab against a bare baseline in the same program:
// the module rebuilds the tab of one selected element of at least 40 channels
// (the component lookup, the pane, its scroll view and margins) and refreshes
// it 100 times (the evaluation refused, so each refresh updates the rows at
// once), against building the same rows directly through the kit (a group
// given the properties folder) and updating them 100 times. The element is a
// group, whose properties folder holds 66 channels; a smaller folder would be
// filled up with plain numbers of random values.
// Goal: within 1.3x.
//
// Run with --benchmark_counters_tabular=true; the ratio of
// the means is the figure.

#include <bench/support/BuiltInClass.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/View.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

using benchsupport::classOf;

struct Refused final : QVInspectorModule::EvaluationQueue {
    int enqueue(QVNBChannelEvaluationJob*) override { return 1; }
    void cancelAll() override {}
};

std::size_t countChannels(const QVChannelFolder& folder)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < folder.getNumberOfChildren(); ++i) {
        QVChannelBase* child = folder.getChild(i);
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            n += countChannels(*sub);
        else
            ++n;
    }
    return n;
}

struct InspectorScene {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    std::unique_ptr<QVObjCDocument> document;
    QVUIComponents registry;
    Refused queue;
    QVElement* element = nullptr;
    std::size_t channels = 0;

    InspectorScene()
    {
        rt::MainLoop::install(&loop);
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVObjCDocument>();
        app.setCurrentDoc(document->getDocument());
        QVRegisterCoreUIComponents(registry);
        QVInspectorModule::setComponentRegistry(&registry);
        QVInspectorModule::setEvaluationQueue(&queue);
        QVInspectorModule::setPollSleep([] {});
        QVScene* scene = document->getDocument()->getScene();
        // A group: its properties folder holds fewer than 40 channels.
        element = dynamic_cast<QVElement*>(app.createSceneNode(classOf("QVGroup_Factory"), KWString("Element"), 0));
        scene->addRootNodeAfter(element, nullptr);
        // Plain numbers fill the properties folder up to 40 channels.
        std::mt19937 random(1234);
        std::uniform_real_distribution<double> value(-1000.0, 1000.0);
        QVChannelFolder& properties = element->getPropertiesFolder();
        for (std::uint32_t id = 90000; countChannels(properties) < 40; ++id) {
            auto* c = new QVChannelDouble(value(random), KWString("Number " + std::to_string(id)), &properties, id, 0);
            (void)c;
        }
        channels = countChannels(properties);
        scene->selectObject(element, false, false);
    }
    static InspectorScene& shared()
    {
        static InspectorScene* scene = new InspectorScene; // kept to the end of the program
        return *scene;
    }
};

void BM_InspectorRebuildAndRefresh(benchmark::State& state)
{
    InspectorScene& s = InspectorScene::shared();
    auto module = std::make_shared<QVInspectorModule>();
    module->setNSDocument(s.document.get());
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 600));
    module->view()->setFrame(holder->bounds());
    module->installView(*holder);
    module->showTab(QVInspectorModule::kPropertiesTab, false, true);
    for (auto _ : state) {
        module->rebuildTabsAndRestoreScrollOffset(false);
        for (int i = 0; i < 100; ++i)
            module->updateTabs(0x8);
        benchmark::DoNotOptimize(module->currentTabController());
    }
    module->removeView();
    state.counters["channels"] = static_cast<double>(s.channels);
}
BENCHMARK(BM_InspectorRebuildAndRefresh)->Unit(benchmark::kMillisecond);

void BM_KitRowsBuiltAndUpdatedDirectly(benchmark::State& state)
{
    InspectorScene& s = InspectorScene::shared();
    QVYtViewCtlrDelegate delegate(s.document->getDocument()->getScene());
    for (auto _ : state) {
        YNBuildContext context(false, KWString("bench"));
        context.setDelegate(&delegate);
        QVViewControllerGroup rows(&s.element->getPropertiesFolder(), &context);
        rows.setDelegate(&delegate);
        rows.augmentUIWithFolder(&s.element->getPropertiesFolder(), &context);
        for (int i = 0; i < 100; ++i)
            rows.update();
        benchmark::DoNotOptimize(rows.controllers().size());
    }
    state.counters["channels"] = static_cast<double>(s.channels);
}
BENCHMARK(BM_KitRowsBuiltAndUpdatedDirectly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
