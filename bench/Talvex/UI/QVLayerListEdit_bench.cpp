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

#include "CanvasPlaybackKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLayerListOutlineView.h>
#include <runtime/Log.h>
#include <runtime/UndoManager.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Scene : canvasbench::OffscreenApp {
    std::shared_ptr<QVLayerListModule> module;
    std::vector<long> rows;

    Scene()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        document = std::make_unique<QVObjCDocument>();
        app.setCurrentDoc(document->getDocument());
        addGroupsOfLayers(5, 100);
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
