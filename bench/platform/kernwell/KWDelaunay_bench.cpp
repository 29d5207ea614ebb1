// The constrained Delaunay triangulation of 100,000 random points with 1,000
// constraints, against std::sort of the same points by x (the bare baseline:
// a triangulation has to order its points at least this much). The goal is
// a triangulation within 20 times the sort.
//
// The constraints bring their own ends (as the vector tessellator hands them
// over): short random segments, a few mean spacings long, so that most cross
// a handful of edges and some cross each other. A second pair runs long
// constraints, corner to corner of random boxes, which cross hundreds of
// edges and many other constraints each.
//
// Run: build/bench/KWDelaunay_bench --benchmark_min_time=2s

#include <kernwell/KWDelaunay.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPoints = 100000;
constexpr std::size_t kConstraints = 1000;

struct Input {
    std::vector<KWDelaunay::Point> points;
    std::vector<KWDelaunay::Segment> segments;
};

Input makeInput(bool longConstraints)
{
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<float> u(0.0f, 1000.0f);
    Input in;
    in.points.reserve(kPoints);
    for (std::size_t i = 0; i < kPoints - 2 * kConstraints; ++i)
        in.points.emplace_back(u(rng), u(rng));
    const float spacing = 1000.0f / std::sqrt(static_cast<float>(kPoints));
    std::uniform_real_distribution<float> offset(-3.0f * spacing, 3.0f * spacing);
    std::uniform_real_distribution<float> far(-200.0f, 200.0f);
    for (std::size_t k = 0; k < kConstraints; ++k) {
        const KWDelaunay::Point a(u(rng), u(rng));
        KWDelaunay::Point b = longConstraints ? KWDelaunay::Point(a.x + far(rng), a.y + far(rng))
                                              : KWDelaunay::Point(a.x + offset(rng), a.y + offset(rng));
        b.x = std::clamp(b.x, 0.0f, 1000.0f);
        b.y = std::clamp(b.y, 0.0f, 1000.0f);
        const auto n = static_cast<std::uint32_t>(in.points.size());
        in.points.push_back(a);
        in.points.push_back(b);
        in.segments.emplace_back(n, n + 1);
    }
    return in;
}

void BM_SortByX(benchmark::State& state)
{
    const Input in = makeInput(false);
    std::vector<KWDelaunay::Point> copy;
    for (auto _ : state) {
        copy = in.points;
        std::sort(copy.begin(), copy.end(),
                  [](const KWDelaunay::Point& a, const KWDelaunay::Point& b) { return a.x < b.x; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortByX)->Unit(benchmark::kMillisecond);

void BM_CdtShortConstraints(benchmark::State& state)
{
    const Input in = makeInput(false);
    KWDelaunay d;
    for (auto _ : state) {
        const auto& tris = d.cdt(in.points, in.segments);
        benchmark::DoNotOptimize(tris.data());
    }
    state.counters["triangles"] = static_cast<double>(d.triangles().size());
}
BENCHMARK(BM_CdtShortConstraints)->Unit(benchmark::kMillisecond);

void BM_CdtLongConstraints(benchmark::State& state)
{
    const Input in = makeInput(true);
    KWDelaunay d;
    for (auto _ : state) {
        const auto& tris = d.cdt(in.points, in.segments);
        benchmark::DoNotOptimize(tris.data());
    }
    state.counters["triangles"] = static_cast<double>(d.triangles().size());
}
BENCHMARK(BM_CdtLongConstraints)->Unit(benchmark::kMillisecond);

void BM_CdtNoConstraints(benchmark::State& state)
{
    const Input in = makeInput(false);
    KWDelaunay d;
    const std::vector<KWDelaunay::Segment> none;
    for (auto _ : state) {
        const auto& tris = d.cdt(in.points, none);
        benchmark::DoNotOptimize(tris.data());
    }
}
BENCHMARK(BM_CdtNoConstraints)->Unit(benchmark::kMillisecond);

} // namespace
