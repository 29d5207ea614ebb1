// Curve and channel evaluation at random times, side by side with bare code
// over the same keys and times: a dense sorted array of key times in seconds,
// std::upper_bound, and the same interpolation formula over dense values (and,
// for Bézier, control points worked out beforehand).
//
// Each benchmark alternates blocks of bare and measured evaluations over the
// same slice of 131,072 random times, so that both see the same machine load,
// and times them in the thread's processor time; the "ratio" counter is the
// median over blocks of the measured time over the bare time (1 = as fast as
// the bare code), "bare_ns" the bare cost of one evaluation. The reported
// time per iteration is that of one block of 1,024 measured evaluations.
//
// Ratios measured (median of three runs, 8-core machine under other load),
// keys 10 / 1,000 / 100,000:
//                              before               after
//   getValue, linear        2.05  1.37  2.35     1.07  0.71  0.61
//   getValue, Bézier        1.52  1.36  1.47     1.12  1.06  1.03
//   getValueAsDouble, lin.  2.55  1.57  1.81     0.89  0.61  0.77
//   getValueAsDouble, Béz.  1.73  1.50  1.52     1.18  1.09  1.03

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kTimes = std::size_t(1) << 17;  // random times per case
constexpr std::size_t kBlock = 1024;                  // evaluations per timed block
constexpr std::int64_t kKeysPerSecond = 30;           // keys one frame apart

enum Interpolation : std::int64_t { kLinear = 0, kBezier = 1 };

// The bare form of a curve: dense times and values, and for Bézier the inner
// control points of each segment.
struct Bare {
    struct Control {
        double x1, y1, x2, y2;
    };
    std::vector<double> times;
    std::vector<double> values;
    std::vector<Control> controls;
};

struct Case {
    std::vector<QVKeyframe> keys;
    std::vector<CMTime> times;
    std::vector<double> seconds;
    Bare bare;
};

// n keys one frame apart; random times in the keyed span, in ticks of
// 1 / ticksPerSecond.
Case makeCase(std::int64_t n, Interpolation kind, std::int64_t ticksPerSecond)
{
    Case c;
    std::mt19937_64 random(std::uint64_t(n) * 2 + std::uint64_t(kind) + std::uint64_t(ticksPerSecond));
    std::uniform_real_distribution<double> value(-100, 100);
    std::uniform_real_distribution<double> reach(0.1, 0.45);
    const double dt = 1.0 / kKeysPerSecond;
    c.keys.resize(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) {
        QVKeyframe& k = c.keys[std::size_t(i)];
        k.time = CMTimeMake(i, std::int32_t(kKeysPerSecond));
        k.value = value(random);
        k.interpolation = kind == kBezier ? kQVInterpolationBezier : kQVInterpolationLinear;
        if (kind == kBezier) {
            // Tangents inside the segment, so that neither side limits them.
            k.inTangentTime = -dt * reach(random);
            k.inTangentValue = value(random) / 2;
            k.outTangentTime = dt * reach(random);
            k.outTangentValue = value(random) / 2;
        }
        c.bare.times.push_back(CMTimeGetSeconds(k.time));
        c.bare.values.push_back(k.value);
    }
    for (std::int64_t i = 0; i + 1 < n; ++i) {
        const QVKeyframe& a = c.keys[std::size_t(i)];
        const QVKeyframe& b = c.keys[std::size_t(i + 1)];
        const double span = c.bare.times[std::size_t(i + 1)] - c.bare.times[std::size_t(i)];
        c.bare.controls.push_back(
            {a.outTangentTime / span, a.value + a.outTangentValue, 1 + b.inTangentTime / span, b.value + b.inTangentValue});
    }
    std::uniform_int_distribution<std::int64_t> tick(0, (n - 1) * (ticksPerSecond / kKeysPerSecond));
    c.times.resize(kTimes);
    c.seconds.resize(kTimes);
    for (std::size_t i = 0; i < kTimes; ++i) {
        c.times[i] = CMTimeMake(tick(random), std::int32_t(ticksPerSecond));
        c.seconds[i] = CMTimeGetSeconds(c.times[i]);
    }
    return c;
}

// Times are in ticks of 1/600 s (a timescale every common frame rate
// divides) unless a benchmark passes another as its third argument.
constexpr std::int64_t kTicksPerSecond = 600;

const Case& sharedCase(std::int64_t n, std::int64_t kind, std::int64_t ticksPerSecond = kTicksPerSecond)
{
    static std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::unique_ptr<Case>> cases;
    auto& slot = cases[{n, kind, ticksPerSecond}];
    if (!slot)
        slot = std::make_unique<Case>(makeCase(n, Interpolation(kind), ticksPerSecond));
    return *slot;
}

// ---- The bare code -------------------------------------------------------------

double cubic(double p0, double p1, double p2, double p3, double s)
{
    const double r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

double cubicDerivative(double p0, double p1, double p2, double p3, double s)
{
    const double r = 1 - s;
    return 3 * (r * r * (p1 - p0) + 2 * r * s * (p2 - p1) + s * s * (p3 - p2));
}

// Newton on the time polynomial, bisection when Newton leaves [0, 1].
double solveParameter(const Bare::Control& c, double u)
{
    constexpr double kTolerance = 1e-12;
    double s = u;
    for (int i = 0; i < 8; ++i) {
        const double f = cubic(0, c.x1, c.x2, 1, s) - u;
        if (std::fabs(f) < kTolerance)
            return s;
        const double d = cubicDerivative(0, c.x1, c.x2, 1, s);
        if (!(d > 1e-9))
            break;
        const double next = s - f / d;
        if (!(next >= 0 && next <= 1))
            break;
        s = next;
    }
    double lo = 0, hi = 1;
    s = u;
    for (int i = 0; i < 100; ++i) {
        const double f = cubic(0, c.x1, c.x2, 1, s) - u;
        if (std::fabs(f) < kTolerance)
            break;
        (f < 0 ? lo : hi) = s;
        s = 0.5 * (lo + hi);
    }
    return s;
}

template <bool kIsBezier>
double bareValue(const Bare& b, double x)
{
    const std::size_t n = b.times.size();
    std::size_t j = std::size_t(std::upper_bound(b.times.begin(), b.times.end(), x) - b.times.begin());
    if (j == 0)
        return b.values[0];
    --j;
    if (j >= n - 1)
        return b.values[n - 1];
    const double v0 = b.values[j], v1 = b.values[j + 1];
    const double u = (x - b.times[j]) / (b.times[j + 1] - b.times[j]);
    if constexpr (kIsBezier) {
        const Bare::Control& c = b.controls[j];
        return cubic(v0, c.y1, c.y2, v1, solveParameter(c, u));
    } else {
        return v0 + (v1 - v0) * u;
    }
}

// ---- Timing ------------------------------------------------------------------------

// The calling thread's processor time: a block during which the thread was
// preempted is not charged for the time it waited (the machine may be busy).
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs evaluate(CMTime) over the case's times in blocks, each block timed
// once through the bare code and once through `evaluate`. The ratio reported
// is the median of the blocks' ratios, which a block disturbed by another
// process cannot move much.
template <class F>
void measure(benchmark::State& state, const Case& c, F&& evaluate)
{
    const bool bezier = state.range(1) == kBezier;
    double bareSeconds = 0, sink = 0;
    std::vector<double> ratios;
    std::size_t offset = 0;
    for (auto _ : state) {
        const double* seconds = c.seconds.data() + offset;
        const CMTime* times = c.times.data() + offset;
        offset = (offset + kBlock) % kTimes;

        double start = threadSeconds();
        double sum = 0;
        if (bezier)
            for (std::size_t i = 0; i < kBlock; ++i)
                sum += bareValue<true>(c.bare, seconds[i]);
        else
            for (std::size_t i = 0; i < kBlock; ++i)
                sum += bareValue<false>(c.bare, seconds[i]);
        benchmark::DoNotOptimize(sum);
        const double bare = threadSeconds() - start;
        bareSeconds += bare;
        sink += sum;

        start = threadSeconds();
        double measuredSum = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            measuredSum += evaluate(times[i]);
        benchmark::DoNotOptimize(measuredSum);
        const double elapsed = threadSeconds() - start;
        state.SetIterationTime(elapsed);
        if (bare > 0)
            ratios.push_back(elapsed / bare);
        sink -= measuredSum;
    }
    // Both sums add the same values: a difference means the two disagree.
    if (std::fabs(sink) > 1e-6 * double(state.iterations()) * kBlock * 100)
        state.SkipWithError("the measured code and the bare code give different values");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBlock));
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
    }
    state.counters["bare_ns"] = bareSeconds * 1e9 / (double(state.iterations()) * kBlock);
}

void caseArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"keys", "bezier"});
    for (std::int64_t kind : {kLinear, kBezier})
        for (std::int64_t n : {10, 1000, 100000})
            b->Args({n, kind});
    b->UseManualTime();
}

// QVCurve::getValue: reaching the published state, converting the time and
// evaluating.
void BM_CurveGetValue(benchmark::State& state)
{
    const Case& c = sharedCase(state.range(0), state.range(1));
    QVCurveDouble curve;
    curve.setLimits(-1e9, 1e9);
    curve.setKeyframes(c.keys);
    measure(state, c, [&curve](const CMTime& t) { return curve.getValue(t); });
}
BENCHMARK(BM_CurveGetValue)->Apply(caseArgs);

// The same with times in ticks of 1/90,000 s: a timescale of 2,048 or more
// takes the extended-precision division of CMTimeGetSeconds.
void BM_CurveGetValueFineTicks(benchmark::State& state)
{
    const Case& c = sharedCase(state.range(0), state.range(1), 90000);
    QVCurveDouble curve;
    curve.setLimits(-1e9, 1e9);
    curve.setKeyframes(c.keys);
    measure(state, c, [&curve](const CMTime& t) { return curve.getValue(t); });
}
BENCHMARK(BM_CurveGetValueFineTicks)->Apply(caseArgs);

// Evaluating a snapshot the caller holds.
void BM_SnapshotValueAt(benchmark::State& state)
{
    const Case& c = sharedCase(state.range(0), state.range(1));
    QVCurveDouble curve;
    curve.setLimits(-1e9, 1e9);
    curve.setKeyframes(c.keys);
    const auto data = curve.snapshot();
    measure(state, c, [&data](const CMTime& t) { return data->valueAt(t); });
}
BENCHMARK(BM_SnapshotValueAt)->Apply(caseArgs);

// QVChannel::getValueAsDouble on a channel without processing nodes: the
// curve and the (empty) chain.
void BM_ChannelGetValue(benchmark::State& state)
{
    const Case& c = sharedCase(state.range(0), state.range(1));
    QVChannelDouble channel(0.0, "Bench", nullptr, 1, 0);
    channel.getCurve()->setLimits(-1e9, 1e9);
    channel.getCurve()->setKeyframes(c.keys);
    measure(state, c, [&channel](const CMTime& t) { return channel.getValueAsDouble(t, 0); });
}
BENCHMARK(BM_ChannelGetValue)->Apply(caseArgs);

// ---- Processing chains ------------------------------------------------------------

class PassNode : public QVCurveNode {
public:
    double solveNode(const CMTime&, double, double in) override { return in + 0.0; }
    using QVCurveNode::solveNode;
};

// A value through 8 nearly pass-through nodes on a 1000-key curve.
void BM_ChainOfEightNodes(benchmark::State& state)
{
    const Case& c = sharedCase(1000, kLinear);
    QVCurveDouble curve;
    curve.setKeyframes(c.keys);
    QVCurveChain chain;
    for (int i = 0; i < 8; ++i)
        chain.append(new PassNode);
    const auto data = curve.snapshot();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.evaluate(*data, c.times[i++ % kTimes], 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainOfEightNodes);

// 1000 samples at frame steps through the same chain.
void BM_ChainOfEightNodesBatch(benchmark::State& state)
{
    const Case& c = sharedCase(1000, kLinear);
    QVCurveDouble curve;
    curve.setKeyframes(c.keys);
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
