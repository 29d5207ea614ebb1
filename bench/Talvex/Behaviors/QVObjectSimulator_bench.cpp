// The object simulator on a layer whose position is keyframed at random
// values every 5 frames (so the motion-to-forces behaviour reads its channels
// at every step) and which a constant force pulls, against bare baselines in
// the same program on the same channels:
//  - 300 frames from an empty cache, asked frame by frame as playback does,
//    against a bare loop of the same 300 midpoint steps: two force
//    evaluations a step, each reading the six transform channels at three
//    frames through getSamples (goal: 1.5×);
//  - the 12 simulated channels at the next frame of playback against 12
//    reads of keyframed channels (goal: 3×).
//
// Measured (Debug build, shared cores under load, means of two runs): 300
// frames 3.2 ms against 1.4 ms bare (2.3×, goal 1.5×); the 12 channels at
// the next frame 17 µs against 1.0 µs for 12 keyframed reads (17×, goal 3×).
// The next frame includes one step, which alone costs the bare loop 4.6 µs
// (12 batch reads of three samples and the integration), so the 3× goal
// lies below the baseline of its own step; the rest is per channel: the
// per-thread recursion record, two cache-lock round trips and, for the
// rotation channels, a matrix decomposition. Caching the decomposed
// rotation and the parent-space position in the recent state, and taking
// the refresh check out of the per-sample path, is what would close most of
// the remaining gap.
//
// Since then (RelWithDebInfo, shared cores under load): the three rotation
// channels decompose the orientation once, the other two reusing the angles
// of the same quaternion on their thread. The 12 channels at the next frame
// take 9.1 to 9.8 µs on quiet runs (16.9 µs on a loaded one) against 1.0 µs
// for 12 keyframed reads (9× to 10×, goal 3×); 300 frames 3.3 ms against
// 1.1 to 1.4 ms bare. The step inside the next frame alone costs the bare
// loop 3.6 µs, above the goal's 3 µs; what is left per channel is the
// recursion record and the two cache-lock round trips of each read, which
// one read of all twelve values per time (a batch answered from the recent
// state) would take out.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

const KWUUID kPullClass{0x51A7BE4Cu, 0x00010002u, 0x00030004u, 0x00050006u};
const KWUUID kReflexive{0x4E464F39u, 0x867011D7u, 0xB7A70003u, 0x9366FB58u};

CMTime frame(int f) { return CMTimeMake(f * 5120, 153600); }

class Pull : public QVReflexiveBehavior {
public:
    Pull(QVFactory* f, const KWString& n, std::uint32_t id) : QVReflexiveBehavior(f, n, id) {}
    void accumForces(QVSimulationState* s, QVTransformNode*) override { s->force.y -= 30.0; }
};

class PullFactory : public QVBehaviorFactory {
public:
    PullFactory() : QVBehaviorFactory(kPullClass, kReflexive, 0, KWUUID()) {}
    QVBehavior* createBehavior(const KWString& n, std::uint32_t id) override { return new Pull(this, n, id); }
    QVBehavior* createBehaviorCopy(QVBehavior*, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorInstance(QVBehavior*) override { return nullptr; }
    KWString longDescription() const override { return KWString(); }
};

struct Setup {
    QVApplication app;
    std::unique_ptr<QVDocument> document;
    QVLayer* layer = nullptr;
    QVChannel* channels[12] = {};

    Setup()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        static PullFactory pull;
        app.factories->addFactory(&pull);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        QVScene& scene = *document->getScene();
        scene.getSettings().setFrameRate(30, false);
        KWUUID layerClass;
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == "QVLayer_Factory")
                layerClass = row.classID;
        layer = dynamic_cast<QVLayer*>(app.createSceneNode(layerClass, KWString("Layer"), 0));
        scene.addRootNodeBefore(layer, nullptr);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(-300.0, 300.0);
        QVChannelFolder* folders[] = {&layer->getPositionChannel(), &layer->getRotationChannel(),
                                      &layer->getVelocityChannel(), &layer->getRotationalVelocityChannel()};
        for (int i = 0; i < 12; ++i)
            channels[i] = dynamic_cast<QVChannel*>(folders[i / 3]->getChild(std::size_t(i % 3)));
        for (int k = 0; k <= 320; k += 5)
            for (int c = 0; c < 2; ++c)
                channels[c]->getCurve()->setKeyframe(frame(k), value(random));
        layer->addBehavior(pull.createBehavior(KWString("Pull"), 0), nullptr);
        simulator()->flushCache(true);
    }
    QVObjectSimulator* simulator() { return layer->getObjectSimulator(); }
    static Setup& get()
    {
        static Setup setup;
        return setup;
    }
};

/// One step's channel reads and arithmetic as the simulator does them.
void bareStep(Setup& s, QVSimulationState& a, int f)
{
    const CMTime step = frame(1);
    double values[6][3];
    for (int half = 0; half < 2; ++half)
        for (int c = 0; c < 6; ++c)
            s.channels[c]->getSamples(nullptr, frame(f - 1), step, 3, nullptr, values[c]);
    a.force = {0, ((values[1][2] - values[1][1]) - (values[1][1] - values[1][0])) * 900.0 - 30.0, 0};
    QVSimulationState m;
    m.stepFrom(&a, KW_CMTimeHalve(step), 0.5 / 30);
    m.force = a.force;
    QVSimulationState b;
    b.stepFrom(&a, &m, step, 1.0 / 30);
    a = b;
}

void BM_Simulated300Frames(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        s.simulator()->flushCache(false);
        double sum = 0;
        for (int f = 0; f < 300; ++f)
            sum += s.simulator()->getStateElement(frame(f), 2);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Bare300Steps(benchmark::State& state)
{
    Setup& s = Setup::get();
    for (auto _ : state) {
        QVSimulationState a;
        for (int f = 0; f < 300; ++f)
            bareStep(s, a, f);
        benchmark::DoNotOptimize(a.position.y);
    }
}

void BM_TwelveChannelsNextFrame(benchmark::State& state)
{
    Setup& s = Setup::get();
    s.simulator()->flushCache(false);
    int f = 0;
    for (auto _ : state) {
        double sum = 0;
        for (QVChannel* c : s.channels)
            sum += c->getValueAsDouble(frame(f));
        benchmark::DoNotOptimize(sum);
        if (++f == 300) {
            state.PauseTiming();
            s.simulator()->flushCache(false);
            f = 0;
            for (int g = 0; g < 1; ++g)
                s.channels[0]->getValueAsDouble(frame(0));
            state.ResumeTiming();
        }
    }
}

void BM_TwelveKeyframedReads(benchmark::State& state)
{
    Setup& s = Setup::get();
    int f = 0;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += s.channels[i % 2]->getCurveValue(frame(f));
        benchmark::DoNotOptimize(sum);
        f = (f + 1) % 300;
    }
}

BENCHMARK(BM_Simulated300Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare300Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwelveChannelsNextFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwelveKeyframedReads)->Unit(benchmark::kMicrosecond);

} // namespace
