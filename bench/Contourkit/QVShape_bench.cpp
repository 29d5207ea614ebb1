// The shape's outlines against bare baselines in the same program.
//
// The outline: 200 Bézier control points at random places of a 1920 × 1080
// frame with random tangents, every point keyed at 0 s and 1 s at other
// random places, so that each time asked is a new outline.
//
// - ReparametrizeOutline: validateChannels and getReparametrizedContour of
//   the shape at a new time each iteration (a cache miss: the outline is
//   read, measured and resampled every 2 units, its control polygon,
//   winding, convexity and self-intersection computed).
// - BareSplinePathLoop: the same outlines made beforehand into position
//   curves (the keys the shape builds), then what remains of the work in
//   its barest form: measuring them with QVSplinePath and the loop of
//   getParameterAtLength and getPoint over the same number of samples.
// - CacheHit: validateChannels and getContour of a still shape at a time
//   whose contour is cached.
// - ReadChannels: reading the values validateChannels compares (every point
//   channel and the shape's scalar channels) at the same time.
// The counter "ratio" of ReparametrizeOutline and CacheHit is their CPU
// time over their baseline's, measured in the same run.
//
// Closing note (shared 15-core machine under load, RelWithDebInfo, one run of
// --benchmark_min_time=0.5; the figures spread by some 10 % from run to run):
// - ReparametrizeOutline 28.2 ms for about 62,000 samples against
//   BareSplinePathLoop 23.4 ms: ratio 1.21 (goal 1.5). The bare loop's own
//   cost is QVSplinePath's search of its arc-length table per sample; what
//   the shape adds is reading 1,200 point channels, building the keys, the
//   control polygon and the exact simple-polygon test of its 600 points.
// - CacheHit 0.83 us against ReadChannels 44.8 us (1,870 channels): ratio
//   0.018 (goal 2). A first attempt hashed the curve's whole animation at
//   every validation: 237 us, ratio 4.8. The curve now keeps its hash while
//   the process's value generation and its point list stay, so a hit reads
//   the shape's 30 scalar channels and two counters.

#include <Contourkit/QVChannelShape.h>
#include <Contourkit/QVShape.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVSplinePath.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 200;
constexpr int kTimes = 64;

std::unique_ptr<QVShape> makeOutline(bool animated)
{
    auto shape = std::make_unique<QVShape>(nullptr);
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> x(-960, 960), y(-540, 540), tangent(-60, 60);
    for (int i = 0; i < kPoints; ++i) {
        shape->addVertex(kCMTimeZero, x(random), y(random));
        QVChannelShape& curve = *shape->getCurve();
        curve.setInputTangent(static_cast<std::size_t>(i), kCMTimeZero, tangent(random), tangent(random));
        curve.setOutputTangent(static_cast<std::size_t>(i), kCMTimeZero, tangent(random), tangent(random));
        if (animated) {
            const QVVertex2D v = curve.getVertex(static_cast<std::size_t>(i));
            for (QVChannelVertexFolder* folder : {v.x, v.y}) {
                QVCurve* keys = folder->getValueChannel()->getCurve();
                keys->setKeyframe(kCMTimeZero, folder == v.x ? x(random) : y(random));
                keys->setKeyframe(CMTimeMake(1, 1), folder == v.x ? x(random) : y(random));
            }
        }
    }
    shape->getClosedChannel()->setValue(kCMTimeZero, 1);
    shape->syncCurveClosed();
    return shape;
}

CMTime timeOf(std::int64_t k) { return CMTimeMake(k % kTimes, kTimes); }

double gReparametrizeSeconds = 0;
double gBareSeconds = 0;
double gHitSeconds = 0;
double gReadSeconds = 0;

double cpuSeconds(benchmark::State& state, std::chrono::steady_clock::duration spent)
{
    return std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
}

void BareSplinePathLoop(benchmark::State& state)
{
    // The outlines as the shape makes them into paths, made beforehand.
    std::unique_ptr<QVShape> shape = makeOutline(true);
    std::vector<std::unique_ptr<QVChannelPosition>> paths;
    std::vector<std::size_t> counts;
    for (int k = 0; k < kTimes; ++k) {
        auto path = std::make_unique<QVChannelPosition>(KWString(""), nullptr, 1, 0);
        path->generatePathFromShape(*shape->getCurve(), true, timeOf(k), QVChannelCurve::kKindBezier);
        const QVSplinePath measured(path->getX().getCurve()->snapshot(), path->getY().getCurve()->snapshot(), nullptr);
        counts.push_back(static_cast<std::size_t>(measured.getLength() / 2 + 0.5));
        paths.push_back(std::move(path));
    }
    std::int64_t k = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QVChannelPosition& path = *paths[static_cast<std::size_t>(k % kTimes)];
        const QVSplinePath measured(path.getX().getCurve()->snapshot(), path.getY().getCurve()->snapshot(), nullptr);
        const std::size_t n = counts[static_cast<std::size_t>(k % kTimes)];
        const double length = measured.getLength();
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double p = measured.getParameterAtLength(length * static_cast<double>(i) / static_cast<double>(n));
            double px = 0, py = 0, pz = 0;
            measured.getPoint(p, px, py, pz);
            sum += px + py;
        }
        benchmark::DoNotOptimize(sum);
        ++k;
    }
    gBareSeconds = cpuSeconds(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BareSplinePathLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReparametrizeOutline(benchmark::State& state)
{
    std::unique_ptr<QVShape> shape = makeOutline(true);
    std::int64_t k = 0;
    std::size_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QVShapeRenderState at(timeOf(k));
        std::lock_guard<KWRecursiveMutex> lock(shape->getLock());
        QVShapeRenderParams& p = shape->getCurrentRenderParams(at);
        shape->validateChannels(at, p, false, true);
        // Another time each iteration, beyond the 20 entries kept.
        const QVShapeReparametrizedContour* c = shape->getReparametrizedContour(at, p);
        samples = c->size();
        benchmark::DoNotOptimize(c->xs.data());
        ++k;
    }
    gReparametrizeSeconds = cpuSeconds(state, std::chrono::steady_clock::now() - start);
    state.counters["samples"] = static_cast<double>(samples);
    if (gBareSeconds > 0)
        state.counters["ratio"] = gReparametrizeSeconds / gBareSeconds;
}
BENCHMARK(ReparametrizeOutline)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadChannels(benchmark::State& state)
{
    std::unique_ptr<QVShape> shape = makeOutline(false);
    QVChannelShape& curve = *shape->getCurve();
    std::vector<const QVChannel*> channels;
    for (QVChannelBase* c : shape->getRootFolder()->getAllDescendantsFlattened())
        if (auto* value = dynamic_cast<const QVChannel*>(c))
            channels.push_back(value);
    (void)curve;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const CMTime t = kCMTimeZero;
        double sum = 0;
        for (const QVChannel* c : channels)
            sum += c->getValueAsDouble(t);
        benchmark::DoNotOptimize(sum);
    }
    gReadSeconds = cpuSeconds(state, std::chrono::steady_clock::now() - start);
    state.counters["channels"] = static_cast<double>(channels.size());
}
BENCHMARK(ReadChannels)->Unit(benchmark::kMicrosecond)->UseRealTime();

void CacheHit(benchmark::State& state)
{
    std::unique_ptr<QVShape> shape = makeOutline(false);
    const QVShapeRenderState at(kCMTimeZero);
    {
        QVShapeRenderParams& p = shape->getCurrentRenderParams(at);
        shape->validateChannels(at, p, false, true);
        shape->getContour(at, p);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::lock_guard<KWRecursiveMutex> lock(shape->getLock());
        QVShapeRenderParams& p = shape->getCurrentRenderParams(at);
        shape->validateChannels(at, p, false, true);
        benchmark::DoNotOptimize(shape->getContour(at, p));
    }
    gHitSeconds = cpuSeconds(state, std::chrono::steady_clock::now() - start);
    if (gReadSeconds > 0)
        state.counters["ratio"] = gHitSeconds / gReadSeconds;
}
BENCHMARK(CacheHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
