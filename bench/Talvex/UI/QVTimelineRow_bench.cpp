// Building the timeline rows' bars against a bare walk in the same program.
//
// A generated scene of 200 image layers at random times (each with a
// channel of 10 keys at random times), shown one per row with keyframes on.
// - Rows: every row discards and rebuilds its bars (object bar, keyframe
//    strip with its key map, overlap counts).
// - Bare: the same 200 roots walked directly: each root's extent and name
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

#include "TimelineBenchScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using timelinebench::frames;
using timelinebench::Scene;

Scene& sharedScene()
{
    static Scene* scene = new Scene(2000, 100); // kept to the end of the program
    return *scene;
}

void BM_TimelineRowsBuildout(benchmark::State& state)
{
    Scene& s = sharedScene();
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
    Scene& s = sharedScene();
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
