// The layers list against bare baselines in the same program.
//
// 1. Rebuild: a generated scene of 10,000 image layers in 100 groups (every
//    group expanded), rebuilt by the layers-list module (`updateLayerList`:
//    reload through the row iterator and the row items, expansion, the
//    selection) against a bare depth-first walk over the same scene that
//    makes one row record per object. Goal: within 2x.
// 2. Seeks: 10,000 `rowAtPoint` questions in random order on an outline of
//    10,000 rows of 20 or 36 points (random), against a bare binary search
//    in the rows' prefix sums. Reported.
//
// Run with --benchmark_counters_tabular=true; the ratio of the means is the
// figure.

#include "CanvasPlaybackKit.h"

#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/VHOutlineView.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Scene : canvasbench::OffscreenApp {
    std::shared_ptr<QVLayerListModule> module;

    Scene()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        document = std::make_unique<QVObjCDocument>();
        addGroupsOfLayers(100, 100);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 320, 600));
        module = std::make_shared<QVLayerListModule>();
        module->setNSDocument(document.get());
        module->view()->setFrame(ui::Rect(0, 0, 320, 600));
        module->installView(*window->contentView());
    }
    static Scene& shared()
    {
        static Scene* scene = new Scene; // kept to the end of the program
        return *scene;
    }
};

struct RowRecord {
    std::uint32_t id;
    std::int32_t level;
    std::uint32_t parent;
};

void walk(QVSceneNode* node, std::int32_t level, std::uint32_t parent, std::vector<RowRecord>& rows)
{
    rows.push_back({node->getObjectID(), level, parent});
    if (node->hasDescendants())
        for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
            walk(*it, level + 1, node->getObjectID(), rows);
}

void BM_LayerListRebuild(benchmark::State& state)
{
    Scene& s = Scene::shared();
    for (auto _ : state) {
        s.module->updateLayerList();
        benchmark::DoNotOptimize(s.module->outlineView()->numberOfRows());
    }
    state.counters["rows"] = static_cast<double>(s.module->outlineView()->numberOfRows());
}
BENCHMARK(BM_LayerListRebuild)->Unit(benchmark::kMillisecond);

void BM_BareDepthFirstWalk(benchmark::State& state)
{
    Scene& s = Scene::shared();
    QVScene* scene = s.document->getDocument()->getScene();
    std::vector<RowRecord> rows;
    for (auto _ : state) {
        rows.clear();
        for (auto it = scene->begin_descendants(); it != scene->end_descendants(); ++it)
            walk(*it, 0, 0, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_BareDepthFirstWalk)->Unit(benchmark::kMillisecond);

struct Item : WGOutlineItem {
    double height = 20;
};

struct Rows : WGOutlineViewDataSource, QVOutlineVarRowHeightDelegate {
    std::vector<Item> items;
    long numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item) override
    {
        return item ? 0 : static_cast<long>(items.size());
    }
    WGOutlineItem* child(WGOutlineView&, long index, WGOutlineItem*) override { return &items[index]; }
    bool isItemExpandable(WGOutlineView&, WGOutlineItem*) override { return false; }
    double heightForItem(VHOutlineView&, WGOutlineItem* item) override { return static_cast<Item*>(item)->height; }
    bool respondsToChangedHeightOfItem() const override { return false; }
};

struct Seeks {
    Rows rows;
    std::shared_ptr<VHOutlineView> outline;
    std::vector<double> ys;
    std::vector<double> prefix; // bottoms of the rows
    Seeks()
    {
        std::mt19937 random(83);
        rows.items.resize(10000);
        for (Item& item : rows.items)
            item.height = random() % 2 ? 36 : 20;
        outline = std::make_shared<VHOutlineView>(ui::Rect(0, 0, 300, 100));
        outline->setIntercellSpacing(ui::Size{5, 1});
        outline->setDataSource(&rows);
        outline->tile();
        double y = 0;
        for (const Item& item : rows.items)
            prefix.push_back(y += item.height + 1);
        std::uniform_real_distribution<double> at(0, y);
        for (int i = 0; i < 10000; ++i)
            ys.push_back(at(random));
    }
};

void BM_RowAtPointSeeks(benchmark::State& state)
{
    static Seeks s;
    long sum = 0;
    for (auto _ : state) {
        for (double y : s.ys)
            sum += s.outline->rowAtPoint(ui::Point{10, y});
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RowAtPointSeeks)->Unit(benchmark::kMillisecond);

void BM_BarePrefixSumSearch(benchmark::State& state)
{
    static Seeks s;
    long sum = 0;
    for (auto _ : state) {
        for (double y : s.ys)
            sum += std::upper_bound(s.prefix.begin(), s.prefix.end(), y) - s.prefix.begin();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BarePrefixSumSearch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
