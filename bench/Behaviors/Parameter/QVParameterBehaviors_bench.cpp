// Parameter behaviours on a layer's Position X in a 30 fps scene:
// - WriggleBatch: 1,000-sample batches of the Wriggle channel (10 octaves)
//   through the channel's chain, from 64 random start times in turn (so the
//   result cache, which holds one time, never answers);
// - BareNoise: a bare loop of the same noise over the same times (the
//   wriggle's octave sum and its Add mode, nothing else).
//   Goal: WriggleBatch within 1.3× BareNoise.
// - OscillateAnimatedSpeed: one value of an Oscillate whose Speed is keyed
//   from 60 to 120 cycles a minute, 60 s into its extent (the walk of about
//   360 steps that reads Speed at each); reported, no goal.
//
// Measured (RelWithDebInfo, 8 shared cores under load, one run): WriggleBatch
// 3.3 ms a batch against BareNoise 2.3 ms, 1.42× (goal 1.3×: not met);
// WrigglePathAlone 0.92 ms, so about 0.9 µs of every sample is the path, not
// the noise: the chain's run, the activity test, thirteen settings read at
// each sample and the cache's two lock round trips. Reading the settings
// once per batch would need the chain to hand point-to-point nodes their
// batches. OscillateAnimatedSpeed 50 µs a value.

#include <bench/support/BehaviorBenchKit.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <cmath>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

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
    QVLayer* layer = nullptr;
    QVWriggleBehavior* wriggle = nullptr;
    QVOscillateBehavior* oscillate = nullptr;
    std::vector<double> starts; // frames

    World()
    {
        layer = dynamic_cast<QVLayer*>(app.createSceneNode(classOf("QVLayer_Factory"), KWString("Layer"), 0));
        document->getScene()->addRootNodeBefore(layer, nullptr);
        wriggle = dynamic_cast<QVWriggleBehavior*>(
            QVWriggleBehavior_Factory::_instance->createBehavior(KWString("Wriggle"), 0));
        wriggle->addToChannel(x());
        wriggle->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1e6)), true);
        wriggle->getSeedChannel()->setValue(kCMTimeZero, 4242);
        oscillate = dynamic_cast<QVOscillateBehavior*>(
            QVOscillateBehavior_Factory::_instance->createBehavior(KWString("Oscillate"), 0));
        oscillate->addToChannel(y());
        oscillate->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1e6)), true);
        QVCurve* speed = oscillate->getSpeedChannel()->getCurve();
        speed->setKeyframeInterpolation(speed->setKeyframe(kCMTimeZero, 60), 1);
        speed->setKeyframeInterpolation(speed->setKeyframe(CMTimeMake(60, 1), 120), 1);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> at(0, 100000);
        for (std::size_t i = 0; i < kStarts; ++i)
            starts.push_back(std::floor(at(random)));
    }
    QVChannel* x() { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(0)); }
    QVChannel* y() { return dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(1)); }
};

World& world()
{
    static World* w = new World; // kept to the end of the process
    return *w;
}

void BM_WriggleBatch(benchmark::State& state)
{
    World& w = world();
    std::vector<double> out(kBatch);
    QVCurveNode outside; // not in the chain: the whole chain
    std::size_t i = 0;
    for (auto _ : state) {
        w.x()->getSamples(&outside, frame(w.starts[i]), frame(1), kBatch, nullptr, out.data());
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kStarts;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_WriggleBatch);

// The same batches with fewer than one octave (the neutral value, no noise):
// what the chain, the activity test, the settings and the cache cost alone.
void BM_WrigglePathAlone(benchmark::State& state)
{
    World& w = world();
    w.wriggle->getOctavesChannel()->setMin(0);
    w.wriggle->getOctavesChannel()->setValue(kCMTimeZero, 0.5);
    std::vector<double> out(kBatch);
    QVCurveNode outside;
    std::size_t i = 0;
    for (auto _ : state) {
        w.x()->getSamples(&outside, frame(w.starts[i]), frame(1), kBatch, nullptr, out.data());
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kStarts;
    }
    w.wriggle->getOctavesChannel()->setValue(kCMTimeZero, 10);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_WrigglePathAlone);

void BM_BareNoise(benchmark::State& state)
{
    World& w = world();
    std::vector<double> out(kBatch);
    std::size_t i = 0;
    for (auto _ : state) {
        const double first = w.starts[i];
        for (std::uint32_t k = 0; k < kBatch; ++k) {
            const double x = 2 * ((first + k) / 30.0);
            const double s = QVWriggleBehavior::noise(x, 4242, 10, 1, 2, 0.5, -1);
            out[k] = 0 + 100 * (s + 1) / 2;
        }
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kStarts;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareNoise);

void BM_OscillateAnimatedSpeed(benchmark::State& state)
{
    World& w = world();
    int k = 0;
    for (auto _ : state) {
        // 60 s in, a tick apart each time so that nothing repeats.
        benchmark::DoNotOptimize(w.y()->getValueAsDouble(CMTimeMake(60 * 153600 + (k++ % 5000), 153600)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OscillateAnimatedSpeed);

} // namespace

BENCHMARK_MAIN();
