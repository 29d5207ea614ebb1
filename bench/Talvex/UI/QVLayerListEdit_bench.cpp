// A column edit of the layers list against the list's refresh alone, in the
// same program.
//
// A generated scene of 500 image layers in 5 groups (505 rows, every group
// expanded) in a layers-list module. The edit: the "Show" check box of a
// random row reported to the module (the row's setter in one undo step, the
// document's notification delivered to the list), then the list refreshed
// (`updateLayerList`). The baseline: the refresh alone. Goal: within 1.3x.
//
// Run with --benchmark_counters_tabular=true; the ratio of the means is the
// figure.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>

#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

struct Scene {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVLayerListModule> module;
    std::vector<long> rows;

    Scene()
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
        for (int g = 0; g < 5; ++g) {
            auto* group = dynamic_cast<QVGroup*>(
                app.createSceneNode(classOf("QVGroup_Factory"), KWString("Group " + std::to_string(g)), 0));
            scene->addRootNodeAfter(group, nullptr);
            for (int l = 0; l < 100; ++l)
                group->addDescendantAfter(
                    app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Layer " + std::to_string(l)), 0),
                    nullptr);
        }
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 600));
        module = std::make_shared<QVLayerListModule>();
        module->setNSDocument(document.get());
        module->view()->setFrame(ui::Rect(0, 0, 320, 600));
        module->installView(*window->contentView());
        module->updateLayerList();
        // Random rows of layers (not the project or a group), fixed seed.
        std::mt19937 random(7);
        const long n = module->outlineView()->numberOfRows();
        for (int i = 0; i < 4096; ++i)
            rows.push_back(std::uniform_int_distribution<long>(2, n - 1)(random));
    }
    static Scene& shared()
    {
        static Scene* scene = new Scene; // kept to the end of the program
        return *scene;
    }
};

void BM_ColumnEditAndRefresh(benchmark::State& state)
{
    Scene& s = Scene::shared();
    QVLayerListOutlineView& outline = *s.module->outlineView();
    WGTableColumn* show = outline.tableColumnWithIdentifier("Show");
    QVNotificationManager* notifications = s.document->getDocument()->getNotificationManager();
    std::size_t next = 0;
    for (auto _ : state) {
        const long row = s.rows[next++ % s.rows.size()];
        WGOutlineItem* item = outline.itemAtRow(row);
        const double now = std::get<double>(s.module->objectValueForTableColumn(outline, show, item));
        s.module->setObjectValue(outline, now != 0 ? 0.0 : 1.0, show, item);
        if (notifications)
            notifications->processNotifications();
        s.module->updateLayerList();
        s.document->undoManager()->closeEventGroup();
        benchmark::DoNotOptimize(outline.numberOfRows());
    }
    state.counters["rows"] = static_cast<double>(outline.numberOfRows());
}
BENCHMARK(BM_ColumnEditAndRefresh)->Unit(benchmark::kMicrosecond);

void BM_RefreshAlone(benchmark::State& state)
{
    Scene& s = Scene::shared();
    for (auto _ : state) {
        s.module->updateLayerList();
        benchmark::DoNotOptimize(s.module->outlineView()->numberOfRows());
    }
    state.counters["rows"] = static_cast<double>(s.module->outlineView()->numberOfRows());
}
BENCHMARK(BM_RefreshAlone)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
