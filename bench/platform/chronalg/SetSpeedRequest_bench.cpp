// A 1,000-sample request through Set Speed, the functor rebuilt as every
// request does, against a bare loop copying the same samples through a
// precomputed index table. The sample frames are random (fixed seed) over
// 100,000 frames so that neither the table nor the branches can be learnt.

#include <chronalg/Chronalg.h>
#include <chronalg/RetimeFunctors.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurveNodeParam.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Measures what retiming adds to fetching 1,000 samples. Both benchmarks send the same random
// local frames through a Set Speed functor and read the input at the index that comes out; one
// rebuilds and evaluates the functor inside the timed loop, the other does both once beforehand
// and times only the reads.
const CMTime kFrame = CMTimeMake(1, 30);
constexpr std::uint32_t kSamples = 1000;
constexpr std::uint32_t kSpan = 100000;

struct Inputs {
    std::vector<double> locals;
    std::vector<double> input;
    QVCurveNodeParam request;
    Inputs()
    {
        std::mt19937 random(77);
        std::uniform_real_distribution<double> frame(0, kSpan);
        for (std::uint32_t i = 0; i < kSamples; ++i)
            locals.push_back(frame(random));
        input.resize(kSpan + 1);
        // One sample per frame from 0 to kSpan inclusive, hence the + 1 in the sizes; frame 29
        // holds 30.
        for (std::uint32_t i = 0; i <= kSpan; ++i)
            input[i] = i + 1;
        request.inputStart = kCMTimeZero;
        request.inputStep = kFrame;
        request.inputCount = kSpan + 1;
        // Points into this object's own vector, so input must not be resized afterwards, and a
        // copied Inputs would still refer to the first one's samples.
        request.input = input.data();
    }
};

const Inputs& inputs()
{
    static const Inputs in;
    return in;
}

// With eases of 20 frames at both ends of 100,000, on average 0.4 of the 1,000 random locals lies
// in those end stretches.
void load(Chronalg::SetSpeedFunctor& f)
{
    f.setFrameDuration(kFrame);
    f.setEaseInTime(Chronalg::framesToTime(20, kFrame));
    f.setEaseInCurve(0.5);
    f.setEaseOutTime(Chronalg::framesToTime(20, kFrame));
    f.setEaseOutCurve(0.5);
    f.setDuration(Chronalg::framesToTime(kSpan, kFrame));
    f.setBegin(kCMTimeZero);
    f.rebuild();
}

void BM_SetSpeedRequest(benchmark::State& state)
{
    const Inputs& in = inputs();
    QVChannelDouble speed(50.0, "Speed", nullptr, 200, 0);
    Chronalg::SetSpeedFunctor f(&speed);
    std::vector<double> out(kSamples);
    for (auto _ : state) {
        load(f);
        // The vector read is unchecked, so the index must stay within 0 to kSpan.
        for (std::uint32_t i = 0; i < kSamples; ++i)
            out[i] = in.input[Chronalg::objectTimeToInputIndex(f(in.locals[i]), in.request, kFrame)];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SetSpeedRequest);

void BM_BareTableLoop(benchmark::State& state)
{
    const Inputs& in = inputs();
    QVChannelDouble speed(50.0, "Speed", nullptr, 200, 0);
    Chronalg::SetSpeedFunctor f(&speed);
    load(f);
    std::vector<std::uint32_t> index(kSamples);
    for (std::uint32_t i = 0; i < kSamples; ++i)
        index[i] = Chronalg::objectTimeToInputIndex(f(in.locals[i]), in.request, kFrame);
    std::vector<double> out(kSamples);
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kSamples; ++i)
            out[i] = in.input[index[i]];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BareTableLoop);

} // namespace

BENCHMARK_MAIN();
