// The motion path on its default closed path: the X position of an element
// moved along it, one sample at a time and as a batch of 1,000 samples,
// against the bare evaluation of the same path curve (the closed path's X
// channel at the same parameters, no behaviour, no arc length). Goal: under
// 2 µs a sample.
//
// Inputs: 65,536 random times inside the behaviour (a 10 s behaviour at
// 30 fps in a 1920 × 1080 project), cycled; the baseline evaluates the X
// curve at 65,536 random parameters of the path.
//
// Measured (RelWithDebInfo, 8 shared cores at a load of about 25, CPU time):
// a sample 1.83 µs, a batch of 1,000 1.51 ms (1.51 µs a sample), the bare
// curve 0.10 µs (17.8×). The goal is met, narrowly: most of a sample is the
// chain's snapshot, the behaviour's cycle test under its lock and the two
// reads of the path's arc-length table (length, then the parameter at a
// length; the table belongs to the path channel, QVSplinePath).

#include "../../support/ProjectBenchKit.h"

#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveData.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace projectbench;

constexpr std::size_t kTimes = 65536;

struct PathFixture {
    std::unique_ptr<QVDocument> document;
    QVElement* element = nullptr;
    QVMotionPathBehavior* path = nullptr;
    std::vector<CMTime> times;
    std::vector<CMTime> parameters;

    PathFixture()
    {
        Engine::get("qvmotionpath-bench");
        document = std::make_unique<QVDocument>(false);
        QVScene& scene = *document->getScene();
        scene.getSettings().width = 1920;
        scene.getSettings().height = 1080;
        scene.getSettings().setFrameRate(30, false);
        element = dynamic_cast<QVElement*>(
            theApp->createSceneNode(classOf("QVImageElement_Factory"), KWString("Moved"), 0));
        scene.addRootNode(element);
        path = dynamic_cast<QVMotionPathBehavior*>(
            theApp->createBehavior(classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
        element->addBehavior(path, nullptr);
        path->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)), true);
        path->getPathShapeChannel().setValue(kCMTimeZero, QVMotionPathBehavior::kShapeClosedSpline);

        std::mt19937 random(29);
        std::uniform_int_distribution<std::int64_t> tick(0, 300 * 1000 - 1);
        std::uniform_real_distribution<double> parameter(0, 4);
        times.resize(kTimes);
        parameters.resize(kTimes);
        for (std::size_t i = 0; i < kTimes; ++i) {
            times[i] = CMTimeMake(tick(random), 30000);
            parameters[i] = CMTimeMakeWithSeconds(parameter(random), 262144);
        }
    }
};

PathFixture& fixture()
{
    static PathFixture f;
    return f;
}

void BM_MotionPathSample(benchmark::State& state)
{
    PathFixture& f = fixture();
    const QVChannelDouble& x = f.element->getPositionChannel().getX();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x.getValueAsDouble(f.times[i]));
        i = (i + 1) & (kTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MotionPathSample);

void BM_MotionPathBatch1000(benchmark::State& state)
{
    PathFixture& f = fixture();
    const QVChannelDouble& x = f.element->getPositionChannel().getX();
    const std::shared_ptr<const QVCurveData> curve = x.getCurve()->snapshot();
    std::vector<double> out(1000);
    std::size_t i = 0;
    const CMTime step = CMTimeMake(1, 300);
    for (auto _ : state) {
        // Through the whole chain, 1,000 samples from a random start.
        x.getCurveChain().getSamples(*curve, f.times[i], step, 1000, nullptr, out.data(), 0);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) & (kTimes - 1);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MotionPathBatch1000);

void BM_BarePathCurve(benchmark::State& state)
{
    PathFixture& f = fixture();
    const std::shared_ptr<const QVCurveData> curve = f.path->getClosedPathChannel().getX().getCurve()->snapshot();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVCurve::evaluate(*curve, f.parameters[i]));
        i = (i + 1) & (kTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePathCurve);

} // namespace

BENCHMARK_MAIN();
