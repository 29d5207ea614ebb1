// A stabilised position: Stabilize on a moving image layer of a 30 fps
// scene, its one track keyed at each of 1,000 frames with random positions
// (fixed seed), so the evaluation cannot learn them.
// - Batch: the behaviour's batch solve of position X over the 1,000 frames
//   (one request, as the channel's chain hands it over);
// - BareLoop: the same 1,000 corrections from the track's keyed curve
//   directly (the reference point and the curve value at each frame, the
//   value minus the track's move), nothing else.
//   Goal: Batch within 2× BareLoop.
//
// Measured (RelWithDebInfo, shared cores, means of three): Batch 2.34 ms
// against BareLoop 97 µs for 1,000 samples, 24× (goal 2×: not met; 41×
// before the batch resolved the source references once a request). The
// batch still answers sample by sample: a copy of the affected set under
// its lock for the scene time, the activity test, the analysis state (the
// tracks' keys), the tracking time, the track's keypoint search and four
// curve reads. Meeting the goal needs the request's invariants (activity
// span, analysis state, reference point) worked out once and the track's
// curve read as one batch of its own.

#include <bench/support/BehaviorBenchKit.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Tracking/QVStabilizeBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using behaviorbench::classOf;

constexpr int kSamples = 1000;
const CMTime kFrame = CMTimeMake(1, 30);

struct World : behaviorbench::Engine {
    QVImageElement* element = nullptr;
    QVStabilizeBehavior* stabilize = nullptr;
    QVTrack* track = nullptr;
    std::vector<double> input, output;

    World()
    {
        QVScene* scene = document->getScene();
        const KWTimeRange range(kCMTimeZero, CMTimeMultiply(kFrame, kSamples + 1));
        scene->setTimeRange(range);
        scene->setPlayRange(range);
        auto* footage = new QVFootage(nullptr, "clip", 7201);
        scene->addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/bench.mov")));
        clip->setVideo(64, 48, kSamples + 1, kFrame);
        footage->setClip(clip);
        element = dynamic_cast<QVImageElement*>(
            app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Clip"), 0));
        scene->addRootNodeBefore(element, footage);
        element->setFootage(footage, false, 0);
        element->setTimeExtent(range);
        auto* factory = QVStabilizeBehavior_Factory::_instance;
        stabilize = dynamic_cast<QVStabilizeBehavior*>(factory->createBehavior(factory->description(), 0));
        element->addBehavior(stabilize, nullptr);
        stabilize->getRootChannel()->setTimeExtent(range);
        QVTracewiseTracker& tracker = *stabilize->getTracewiseTracker();
        track = tracker.addTrack();
        stabilize->updateTrackerFlags();
        std::mt19937 random(4242);
        std::uniform_real_distribution<double> place(-40, 40);
        for (int i = 0; i <= kSamples; ++i) {
            const CMTime t = CMTimeMultiply(kFrame, i);
            track->result()->getX().getCurve()->setKeyframe(t, place(random));
            track->result()->getY().getCurve()->setKeyframe(t, place(random));
        }
        input.resize(kSamples);
        output.resize(kSamples);
        for (int i = 0; i < kSamples; ++i)
            input[std::size_t(i)] = place(random);
    }
};

World& world()
{
    static World* w = new World();
    return *w;
}

void Batch(benchmark::State& state)
{
    World& w = world();
    QVChannel* x = &w.element->getPositionChannel().getX();
    for (auto _ : state) {
        QVCurveNodeParam p;
        p.outputStart = kCMTimeZero;
        p.outputStep = kFrame;
        p.outputCount = kSamples;
        p.output = w.output.data();
        std::copy(w.input.begin(), w.input.end(), w.output.begin());
        p.input = w.output.data();
        p.inputCount = kSamples;
        w.stabilize->solveNode(x, p);
        benchmark::DoNotOptimize(w.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BareLoop(benchmark::State& state)
{
    World& w = world();
    const QVChannel& rx = w.track->result()->getX();
    for (auto _ : state) {
        const double reference = rx.getCurveValue(kCMTimeZero, true);
        CMTime t = kCMTimeZero;
        for (int i = 0; i < kSamples; ++i) {
            w.output[std::size_t(i)] = w.input[std::size_t(i)] - (rx.getCurveValue(t, true) - reference);
            t = KW_CMTimeSaferAdd(t, kFrame);
        }
        benchmark::DoNotOptimize(w.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

} // namespace

BENCHMARK(Batch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareLoop)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
