// Building the timeline rows' bars against a bare walk in the same program.
//
// A generated scene of 200 image layers at random times (each with a
// channel of 10 keys at random times), shown one per row with keyframes on.
// 1. Rows: every row discards and rebuilds its bars (object bar, keyframe
//    strip with its key map, overlap counts).
// 2. Bare: the same 200 roots walked directly: each root's extent and name
//    read into a plain record and the key times of its whole channel tree,
//    in scene time, gathered into a sorted vector.
// Goal: the rows within 2x of the bare walk. Run with
// --benchmark_counters_tabular=true; the ratio of the means is the figure.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineView.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <algorithm>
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

CMTime frames(int n) { return CMTimeMake(n, 30); }

class BenchTimeline : public QVTimelineView {
public:
    explicit BenchTimeline(QVDocument* document) : QVTimelineView(ui::Rect(0, 0, 2000, 200 * 40)), document(document) {}
    int numberOfRows() const override { return static_cast<int>(rows.size()); }
    QVChannelObjectRoot* rootAtRow(int row) const override { return rows[static_cast<std::size_t>(row)]; }
    ui::Rect rectOfRow(int row) const override { return ui::Rect(0, row * 40, 2000, 40); }
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override
    {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        return root && dynamic_cast<QVSceneNode*>(root->getManipulator()) ? root : nullptr;
    }
    CMTime getSecondsPerPixel() const override { return CMTimeMake(1, 100); }
    double getPixelsPerSecond() const override { return 100; }
    bool showKeyframes() const override { return true; }
    bool isRootSelected(QVChannelObjectRoot* root) const override { return root->testFlag(kQVChannelFlagSelected); }
    QVDocument* currentQVDocument() const override { return document; }

    QVDocument* document;
    std::vector<QVChannelObjectRoot*> rows;
};

struct Scene {
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<BenchTimeline> view;
    std::vector<std::unique_ptr<QVTimelineRow>> rows;

    Scene()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        view = std::make_unique<BenchTimeline>(document.get());
        std::mt19937 random(84);
        std::uniform_int_distribution<int> startFrame(0, 600), length(30, 600), keyFrame(0, 600);
        for (int i = 0; i < 200; ++i) {
            QVSceneNode* node =
                app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Layer " + std::to_string(i)), 0);
            scene->addRootNodeAfter(node, nullptr);
            QVChannelObjectRoot* root = node->getRootChannel();
            root->setTimeExtent(KWTimeRange(frames(startFrame(random)), frames(length(random))), true);
            auto* channel = new QVChannelDouble(0.0, "Keyed", root, QVChannelBase::nextID(), 0);
            for (int k = 0; k < 10; ++k)
                channel->getCurve()->setKeyframe(frames(keyFrame(random)), k);
            if (i % 7 == 0)
                root->setFlag(kQVChannelFlagSelected);
            view->rows.push_back(root);
        }
        for (int i = 0; i < 200; ++i)
            rows.push_back(std::make_unique<QVTimelineRow>(view.get(), i));
    }
    static Scene& shared()
    {
        static Scene* scene = new Scene; // kept to the end of the program
        return *scene;
    }
};

void BM_TimelineRowsBuildout(benchmark::State& state)
{
    Scene& s = Scene::shared();
    std::size_t bars = 0;
    for (auto _ : state) {
        bars = 0;
        for (auto& row : s.rows) {
            row->clearData();
            row->buildout();
            bars += row->bars().size();
        }
        benchmark::DoNotOptimize(bars);
    }
    state.counters["bars"] = static_cast<double>(bars);
}
BENCHMARK(BM_TimelineRowsBuildout)->Unit(benchmark::kMicrosecond);

struct BareRecord {
    std::uint32_t id;
    KWTimeRange extent;
    KWString name;
    bool selected;
    std::vector<CMTime> keys;
};

/// Every key of the folder's tree, in scene time.
void gatherKeys(const QVChannelFolder* folder, std::vector<CMTime>& keys)
{
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child)) {
            if (channel->getNumberOfKeyframes() != 0)
                for (const QVKeyframe& key : channel->getCurve()->getKeyframes())
                    keys.push_back(channel->localToGlobalTime(key.time));
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            gatherKeys(sub, keys);
        }
    }
}

void BM_BareExtentWalk(benchmark::State& state)
{
    Scene& s = Scene::shared();
    std::vector<BareRecord> records(s.view->rows.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.view->rows.size(); ++i) {
            QVChannelObjectRoot* root = s.view->rows[i];
            BareRecord& r = records[i];
            r.id = root->getID();
            r.extent = root->getTimeExtent();
            r.name = root->getName();
            r.selected = root->testFlag(kQVChannelFlagSelected);
            r.keys.clear();
            gatherKeys(root, r.keys);
            std::sort(r.keys.begin(), r.keys.end());
        }
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_BareExtentWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
