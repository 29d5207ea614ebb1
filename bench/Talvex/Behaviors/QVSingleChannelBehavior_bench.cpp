// A keyframed channel through 1 and 8 single-channel behaviour nodes against
// the bare channel on the same data: single values at 65,536 random times
// (cycled), and batches of 1,000 samples from random start times. The
// behaviour computes value × a + b while active, so the cost measured is the
// node path (chain snapshot, cycle answer, activity test) per behaviour.
//
// Measured (RelWithDebInfo, 8 shared cores under heavy load, one run):
// single values 15 ns bare, 220 ns through 1 node (about 14×), 1.6 µs
// through 8 (about 200 ns a node); batches of 1,000 samples 44 µs bare,
// 0.25 ms through 1 node, 1.8 ms through 8. The activity test of each
// sample (root time range, enable state, the node's switch, the scene's
// frame duration) dominates the node path.

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurveNode.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kTimes = 65536;

class AffineBehavior : public QVSingleChannelBehavior {
public:
    AffineBehavior(double a, double b) : QVSingleChannelBehavior(nullptr, KWString("Affine"), 0), _a(a), _b(b) {}
    double solveNode(unsigned, const CMTime& t, double, double value) override
    {
        return isActiveAtLocalTime(t) ? value * _a + _b : value;
    }

private:
    double _a;
    double _b;
};

struct Setup {
    QVChannelDouble channel{0.0, KWString("X"), nullptr, 1, 0};
    std::vector<std::unique_ptr<AffineBehavior>> behaviors;
    std::vector<CMTime> times;
    // Not in the chain: getSamples then runs through every node.
    QVCurveNode wholeChain;

    explicit Setup(int nodes)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(-100.0, 100.0);
        for (int key = 0; key < 64; ++key)
            channel.setValue(CMTimeMake(key * 600, 600), value(random));
        for (int i = 0; i < nodes; ++i) {
            behaviors.push_back(std::make_unique<AffineBehavior>(1.0 + 0.001 * i, 0.5));
            behaviors.back()->addToOneChannel(&channel);
        }
        std::uniform_int_distribution<std::int64_t> tick(0, 64 * 600);
        for (std::size_t i = 0; i < kTimes; ++i)
            times.push_back(CMTimeMake(tick(random), 600));
    }
    ~Setup()
    {
        for (QVCurveNode* node : channel.enumerateCurveProcessingNodes())
            channel.deleteCurveProcessingNode(node);
    }
};

void BM_Value(benchmark::State& state)
{
    Setup setup(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.channel.getValueAsDouble(setup.times[i]));
        i = (i + 1) & (kTimes - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Batch1000(benchmark::State& state)
{
    Setup setup(static_cast<int>(state.range(0)));
    std::vector<double> values(1000);
    std::size_t i = 0;
    for (auto _ : state) {
        setup.channel.getSamples(&setup.wholeChain, setup.times[i], CMTimeMake(20, 600), 1000, nullptr,
                                 values.data());
        benchmark::DoNotOptimize(values.data());
        i = (i + 1) & (kTimes - 1);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

// 0 nodes: the bare channel, the baseline.
BENCHMARK(BM_Value)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK(BM_Batch1000)->Arg(0)->Arg(1)->Arg(8);

BENCHMARK_MAIN();
