// A link from one layer's Position (three dimensions) to another's, in a
// 30 fps scene, the source's X, Y and Z keyed at random values:
// - LinkBatch: 1,000-sample batches of each of the target's three position
//   channels through their chains, from 64 random start times in turn;
// - BareLoop: a bare loop reading the source's three channels at the same
//   times and applying the same mapping (Scale × (value + offset), added to
//   the target's own constant value).
//   Goal: LinkBatch within 1.5× BareLoop.
//
// Measured (RelWithDebInfo, one pinned core of a machine under load):
// LinkBatch 6.7 ms for the three batches against BareLoop 0.51 ms, about
// 13× (goal 1.5×, not met; 41× before the source was resolved once per
// sample instead of three times and the other dimensions' "Always"
// condition stopped resolving and reading their sources). The link's node
// is point to point, so the chain asks it sample by sample: what is left is
// resolving the source reference for each sample (a path walk with
// dynamic_cast across libraries, about half) and reading the mix, scale and
// mode settings. Keeping the resolved source channel with a generation that
// reference and structure changes bump would remove most of the rest.

#include <bench/support/BehaviorBenchKit.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using behaviorbench::classOf;
using behaviorbench::frame;

constexpr std::uint32_t kBatch = 1000;
constexpr std::size_t kStarts = 64;

struct World : behaviorbench::Engine {
    QVLayer* source = nullptr;
    QVLayer* target = nullptr;
    QVLinkBehavior* link = nullptr;
    std::vector<double> starts; // frames
    double base[3] = {}; // the target's own (constant) values

    World()
    {
        QVScene* scene = document->getScene();
        source = dynamic_cast<QVLayer*>(app.createSceneNode(classOf("QVLayer_Factory"), KWString("Source"), 0));
        target = dynamic_cast<QVLayer*>(app.createSceneNode(classOf("QVLayer_Factory"), KWString("Target"), 0));
        scene->addRootNodeBefore(source, nullptr);
        scene->addRootNodeBefore(target, nullptr);
        std::mt19937 random(17);
        std::uniform_real_distribution<double> value(-500, 500);
        for (unsigned d = 0; d < 3; ++d) {
            QVCurve* curve = of(source, d)->getCurve();
            for (int k = 0; k <= 200; ++k)
                curve->setKeyframe(frame(k * 500.0), value(random));
            base[d] = value(random);
            of(target, d)->setValue(kCMTimeZero, base[d]);
        }
        link = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
        link->addToChannel(&target->getPositionChannel());
        link->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1e6)), true);
        link->getApplyModeChannel()->setValue(kCMTimeZero, 0);
        link->getSourceObjectChannel()->setObject(source);
        link->sourceObjectChanged();
        std::uniform_real_distribution<double> at(0, 99000);
        for (std::size_t i = 0; i < kStarts; ++i)
            starts.push_back(std::floor(at(random)));
    }
    static QVChannel* of(QVLayer* layer, unsigned d)
    {
        return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(d));
    }
};

World& world()
{
    static World* w = new World; // kept to the end of the process
    return *w;
}

void BM_LinkBatch(benchmark::State& state)
{
    World& w = world();
    if (w.link->getExpressionCount() != 3) {
        state.SkipWithError("the link did not bind three dimensions");
        return;
    }
    std::vector<double> out(kBatch);
    QVCurveNode outside; // not in the chain: the whole chain
    std::size_t i = 0;
    for (auto _ : state) {
        for (unsigned d = 0; d < 3; ++d) {
            World::of(w.target, d)->getSamples(&outside, frame(w.starts[i]), frame(1), kBatch, nullptr, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        i = (i + 1) % kStarts;
    }
    state.SetItemsProcessed(state.iterations() * kBatch * 3);
}

void BM_BareLoop(benchmark::State& state)
{
    World& w = world();
    std::vector<double> out(kBatch);
    const double scale = 1.0, offset = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        for (unsigned d = 0; d < 3; ++d) {
            QVChannel* from = World::of(w.source, d);
            CMTime t = frame(w.starts[i]);
            const CMTime step = frame(1);
            for (std::uint32_t k = 0; k < kBatch; ++k) {
                out[k] = w.base[d] + scale * (from->getValueAsDouble(t) + offset);
                t = CMTimeAdd(t, step);
            }
            benchmark::DoNotOptimize(out.data());
        }
        i = (i + 1) % kStarts;
    }
    state.SetItemsProcessed(state.iterations() * kBatch * 3);
}

BENCHMARK(BM_LinkBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
