// The free-hand tool's stroke pipeline for a 2,000-sample stroke, against the
// curve fit of the same points alone:
// - Pipeline: the samples recorded through the tool's four-slot ring (gaps of
//   5 units or more filled by Catmull-Rom interpolation), the waiting end
//   sample flushed, the ends smoothed by the Gaussian and the whole fitted
//   (KWCurveFit, tolerance 2);
// - FitOnly: KWCurveFit::FitCurve of the recorded points, tolerance 2.
// The goal is Pipeline / FitOnly ≤ 1.5.
//
// The stroke: a random walk of 2,000 steps (1 to 9 units, turning by up to
// 40 degrees), random pressures and tilts, one seed; a new walk each
// repetition so that nothing is learnt between them.
//
// Measured (shared cores under load, 1 s minimum): Pipeline 2.44 ms CPU,
// FitOnly 1.69 ms CPU, a ratio of 1.44 (wall 5.20 / 4.68 ms): the goal is met;
// recording and smoothing add under half of the fit's own cost.

#include <Talvex/Viewer/Tools/QVFreeHandSplineTool.h>

#include <kernwell/KWCurveFit.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<QVFreeHandEvent> walk(std::mt19937& random)
{
    std::uniform_real_distribution<double> step(1.0, 9.0), turn(-0.7, 0.7), unit(0.0, 1.0);
    std::vector<QVFreeHandEvent> samples(2000);
    double x = 0, y = 0, a = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        a += turn(random);
        const double d = step(random);
        x += d * std::cos(a);
        y += d * std::sin(a);
        samples[i]._vertex = KWVector2<double>(x, y);
        samples[i]._pressure = unit(random);
        samples[i]._tilt = KWVector2<double>(unit(random), unit(random));
        samples[i]._time = i * 0.004;
    }
    return samples;
}

void Pipeline(benchmark::State& state)
{
    std::mt19937 random(7);
    QVFreeHandSplineTool tool(nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QVFreeHandEvent> samples = walk(random);
        state.ResumeTiming();
        tool.startRecording(samples.front());
        for (std::size_t i = 1; i < samples.size(); ++i)
            tool.recordSample(samples[i]);
        tool.flushWaitingSample();
        benchmark::DoNotOptimize(QVFreeHandSplineTool::smoothedControls(tool.vertices()));
    }
}

void FitOnly(benchmark::State& state)
{
    std::mt19937 random(7);
    QVFreeHandSplineTool tool(nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QVFreeHandEvent> samples = walk(random);
        tool.startRecording(samples.front());
        for (std::size_t i = 1; i < samples.size(); ++i)
            tool.recordSample(samples[i]);
        tool.flushWaitingSample();
        const std::vector<KWVector2<double>> points = tool.vertices();
        state.ResumeTiming();
        benchmark::DoNotOptimize(KWCurveFit::FitCurve(points, 2.0));
    }
}

} // namespace

BENCHMARK(Pipeline)->Unit(benchmark::kMillisecond);
BENCHMARK(FitOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
