// A framed camera in a 30 fps scene: Framing over 300 frames on a camera,
// aimed at a moving layer, with the camera's own position keyed.
// - SixChannels: every frame of the 300, in a shuffled order, evaluates
//   the camera's position X, Y, Z and rotation X, Y, Z through their
//   channel chains (six requests for one pose);
// - PoseAlone: the same frames, one call of Framing's solve per frame (one
//   pose computation, the channel chain left out).
//   Goal: SixChannels within 1.5× PoseAlone (the value cache makes six
//   evaluations cost about one pose).
//
// Measured (RelWithDebInfo, shared cores under load, medians of three):
// SixChannels 3.45 ms against PoseAlone 2.27 ms for 300 frames, 1.52× (goal
// 1.5×: just short). The five cached requests of a frame cost about 0.65 µs
// each: the channel chain's run, the progress (the behaviour's extent and
// the scene's frame duration), the activity test, the target's lookup in
// the scene and the walk up its groups, and the cache's lock. Caching the
// progress with the incoming values would take most of it.

#include <bench/support/BehaviorBenchKit.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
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

using behaviorbench::classOf;
using behaviorbench::frame;

constexpr int kFrames = 300;

void keys(QVChannel* c, double a, double b)
{
    c->getCurve()->setKeyframeInterpolation(c->getCurve()->setKeyframe(kCMTimeZero, a), 1);
    c->getCurve()->setKeyframeInterpolation(c->getCurve()->setKeyframe(frame(kFrames), b), 1);
}

struct World : behaviorbench::Engine {
    QVCamera* camera = nullptr;
    QVLayer* target = nullptr;
    QVFramingBehavior* framing = nullptr;
    std::vector<int> order;

    World()
    {
        QVScene* scene = document->getScene();
        target = dynamic_cast<QVLayer*>(app.createSceneNode(classOf("QVLayer_Factory"), KWString("Target"), 0));
        scene->addRootNodeBefore(target, nullptr);
        camera = dynamic_cast<QVCamera*>(app.createSceneNode(classOf("QVCamera_Factory"), KWString("Camera"), 0));
        scene->addRootNodeBefore(camera, nullptr);
        keys(&target->getPositionChannel().getX(), -300, 300);
        keys(&target->getPositionChannel().getZ(), -500, -800);
        keys(&camera->getPositionChannel().getY(), 100, 300);
        framing = dynamic_cast<QVFramingBehavior*>(
            QVFramingBehavior_Factory::_instance->createBehavior(KWString("Framing"), 0));
        camera->addBehavior(framing, nullptr);
        framing->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(kFrames)));
        framing->getTargetChannel()->setTransformNode(target);
        framing->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.8);
        for (int f = 0; f < kFrames; ++f)
            order.push_back(f);
        std::mt19937 random(7);
        std::shuffle(order.begin(), order.end(), random);
    }
    QVChannel* channel(int i)
    {
        return i < 3 ? dynamic_cast<QVChannel*>(camera->getPositionChannel().getChild(std::size_t(i)))
                     : dynamic_cast<QVChannel*>(camera->getRotationChannel().getChild(std::size_t(i - 3)));
    }
};

World& world()
{
    static World* w = new World; // kept to the end of the process
    return *w;
}

void BM_SixChannels(benchmark::State& state)
{
    World& w = world();
    QVChannel* channels[6];
    for (int i = 0; i < 6; ++i)
        channels[i] = w.channel(i);
    for (auto _ : state) {
        for (int f : w.order)
            for (QVChannel* c : channels)
                benchmark::DoNotOptimize(c->getValueAsDouble(frame(f)));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SixChannels)->Unit(benchmark::kMillisecond);

void BM_PoseAlone(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        for (int f : w.order)
            benchmark::DoNotOptimize(w.framing->solveNode(0, frame(f), 0, 0.0));
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PoseAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
