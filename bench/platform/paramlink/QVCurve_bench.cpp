#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A curve of n keys one frame apart (1/30 s), alternating linear and Bézier
// segments, and a shuffled list of times across the keyed span.
void makeCurve(QVCurve& curve, std::int64_t n)
{
    std::vector<QVKeyframe> keys(static_cast<std::size_t>(n));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-100, 100);
    for (std::int64_t i = 0; i < n; ++i) {
        QVKeyframe& k = keys[static_cast<std::size_t>(i)];
        k.time = CMTimeMake(i, 30);
        k.value = value(random);
        k.interpolation = i % 2 ? kQVInterpolationBezier : kQVInterpolationLinear;
    }
    curve.setKeyframes(keys);
}

std::vector<CMTime> randomTimes(std::int64_t n)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int64_t> frame(0, n * 30);
    std::vector<CMTime> times(4096);
    for (CMTime& t : times)
        t = CMTimeMake(frame(random), 900);
    return times;
}

// ns per evaluation should grow like log n: the search is binary, the
// interpolation constant.
void BM_CurveEvaluate(benchmark::State& state)
{
    QVCurveDouble curve;
    makeCurve(curve, state.range(0));
    const std::vector<CMTime> times = randomTimes(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.getValue(times[i++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurveEvaluate)->Arg(10)->Arg(1000)->Arg(100000);

// The same against a snapshot held by the caller (no reference counting).
void BM_SnapshotEvaluate(benchmark::State& state)
{
    QVCurveDouble curve;
    makeCurve(curve, state.range(0));
    const auto data = curve.snapshot();
    const std::vector<CMTime> times = randomTimes(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data->valueAt(times[i++ & 4095]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotEvaluate)->Arg(10)->Arg(1000)->Arg(100000);

class PassNode : public QVCurveNode {
public:
    double solveNode(const CMTime&, double, double in) override { return in + 0.0; }
    using QVCurveNode::solveNode;
};

// A value through 8 nearly pass-through nodes on a 1000-key curve.
void BM_ChainOfEightNodes(benchmark::State& state)
{
    QVCurveDouble curve;
    makeCurve(curve, 1000);
    QVCurveChain chain;
    for (int i = 0; i < 8; ++i)
        chain.append(new PassNode);
    const auto data = curve.snapshot();
    const std::vector<CMTime> times = randomTimes(1000);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.evaluate(*data, times[i++ & 4095], 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainOfEightNodes);

// 1000 samples at frame steps through the same chain.
void BM_ChainOfEightNodesBatch(benchmark::State& state)
{
    QVCurveDouble curve;
    makeCurve(curve, 1000);
    QVCurveChain chain;
    for (int i = 0; i < 8; ++i)
        chain.append(new PassNode);
    const auto data = curve.snapshot();
    std::vector<double> out(1000);
    for (auto _ : state) {
        chain.getSamples(*data, CMTimeMake(0, 30), CMTimeMake(1, 30), 1000, nullptr, out.data(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ChainOfEightNodesBatch);

}  // namespace
