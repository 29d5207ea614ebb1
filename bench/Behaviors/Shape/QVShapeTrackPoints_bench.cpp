// Track Points on a 64-vertex shape in a 30 fps scene, its Source a second
// shape whose position and rotation are keyed (so the vertices are carried
// through the four transforms of the global cache, Apply Mode 0, Align
// Tangents on):
// - TrackPoints: the six channels of every vertex at each of 100 frames
//   starting at a random frame (the shape's evaluation for a render);
// - NoBehaviour: the same reads of an identical shape without behaviours.
//   Goal: TrackPoints within 3× NoBehaviour.
//
// Measured (a shared machine under load, one run each): TrackPoints 19.9 ms
// against NoBehaviour 0.55 ms, about 36× (goal 3×: not met; 39× on the same
// machine just before a shape without a time offset stopped paying the
// rational time sum and the vertex's two folders were read in one look-up;
// 118× before the vertex cache was asked first, before the Source and the
// tracker are resolved, and the shape's vertex lookup stopped walking
// ancestors). Of the time, a profile gives about a fifth to dynamic casts
// across the libraries (the shape owner twice per read, the Source's
// reference and the tracker's source), a tenth to the linear search for the
// vertex's index among the shape's folders, a tenth to the vertex cache's
// lock and the copy it hands out, and most of the rest to the earlier
// behaviours' reads through the curve chain on a computed vertex. A computed vertex costs about 3 µs: the six reads of the
// earlier behaviours through the curve chain, the Source's reference
// resolved by ID with casts across libraries, the activity test and the
// copy of the global entry. Reaching 3× of a plain read (14 ns) would need
// the chain to hand the behaviour whole vertices (one call per vertex and
// time, not per channel) and the Source kept resolved between changes.

#include <bench/support/BehaviorBenchKit.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Shape/QVShapeTrackPointsBehavior.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>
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

constexpr int kVertices = 64;
constexpr int kFrames = 100;
constexpr std::size_t kStarts = 64;

struct TrackPointsWorld : behaviorbench::Engine {
    QVRotoshape* moving = nullptr;
    QVRotoshape* plain = nullptr;
    std::vector<QVChannel*> movingChannels;
    std::vector<QVChannel*> plainChannels;
    std::vector<double> starts;

    QVRotoshape* shape(const char* name, std::mt19937& random)
    {
        auto* s = dynamic_cast<QVRotoshape*>(app.createSceneNode(classOf("QVRotoshape_Factory"), KWString(name), 0));
        document->getScene()->addRootNode(s);
        std::uniform_real_distribution<double> at(-200, 200);
        for (int i = 0; i < kVertices; ++i)
            s->addVertex(std::size_t(i), at(random), at(random));
        s->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1e5)), true);
        return s;
    }
    static std::vector<QVChannel*> channels(QVRotoshape* s)
    {
        std::vector<QVChannel*> out;
        for (int i = 0; i < kVertices; ++i)
            for (bool y : {false, true})
                for (std::uint32_t id : {QVChannelVertexFolder::kValueID, QVChannelVertexFolder::kInTangentID,
                                         QVChannelVertexFolder::kOutTangentID})
                    out.push_back(dynamic_cast<QVChannel*>(s->getVertexFolder(std::size_t(i), y)->getChildWithID(id)));
        return out;
    }

    TrackPointsWorld()
    {
        std::mt19937 random(17);
        moving = shape("Moving", random);
        plain = shape("Plain", random);
        QVRotoshape* source = shape("Source", random);
        QVCurve* x = source->getPositionChannel().getX().getCurve();
        QVCurve* angle = source->getRotationChannel().getZ().getCurve();
        for (int k = 0; k <= 10; ++k) {
            x->setKeyframe(frame(k * 10000), 3.0 * k);
            angle->setKeyframe(frame(k * 10000), 0.1 * k);
        }
        auto* b = dynamic_cast<QVShapeTrackPointsBehavior*>(
            QVShapeTrackPointsBehavior_Factory::_instance->createBehavior(KWString("Track Points"), 0));
        moving->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1e5)), true);
        b->getSourceChannel()->setObject(source, false);
        b->didSetTrackerSource();
        b->getApplyModeChannel()->setValue(kCMTimeZero, 0);
        b->getAlignTangentsChannel()->setValue(kCMTimeZero, 1);
        b->flushCache();
        movingChannels = channels(moving);
        plainChannels = channels(plain);
        std::uniform_real_distribution<double> at(0, 90000);
        for (std::size_t i = 0; i < kStarts; ++i)
            starts.push_back(std::floor(at(random)));
    }
};

TrackPointsWorld& tpBenchWorld()
{
    static TrackPointsWorld* w = new TrackPointsWorld; // kept to the end of the process
    return *w;
}

void tpBenchRun(benchmark::State& state, const std::vector<QVChannel*>& channels)
{
    TrackPointsWorld& w = tpBenchWorld();
    std::size_t i = 0;
    for (auto _ : state) {
        const double first = w.starts[i];
        double sum = 0;
        for (int f = 0; f < kFrames; ++f) {
            const CMTime t = frame(first + f);
            for (QVChannel* c : channels)
                sum += c->getValueAsDouble(t);
        }
        benchmark::DoNotOptimize(sum);
        i = (i + 1) % kStarts;
    }
    state.SetItemsProcessed(state.iterations() * kFrames * std::int64_t(channels.size()));
}

void BM_TrackPoints(benchmark::State& state) { tpBenchRun(state, tpBenchWorld().movingChannels); }
BENCHMARK(BM_TrackPoints);

void BM_NoBehaviour(benchmark::State& state) { tpBenchRun(state, tpBenchWorld().plainChannels); }
BENCHMARK(BM_NoBehaviour);

} // namespace

BENCHMARK_MAIN();
