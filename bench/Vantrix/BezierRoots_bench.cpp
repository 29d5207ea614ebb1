// VxBezier::solve of random scalar cubics in Bernstein form against the bare
// solveCubic on the same curves' power coefficients (goal: within 2x). The
// baseline pays neither the power conversion nor the range test and sort
// that solve adds.

#include <Vantrix/BezierRoots.h>

#include <kernwell/KWPolynomialRoots.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::size_t kCurves = 65536; // a power of two, cycled

struct Data {
    std::vector<ScalarBezier> curves;
    std::vector<std::array<double, 4>> power; // highest first
};

const Data& data()
{
    static const Data d = [] {
        Data out;
        std::mt19937_64 rng(20261219);
        std::uniform_real_distribution<double> coeff(-1, 1);
        out.curves.reserve(kCurves);
        for (std::size_t i = 0; i < kCurves; ++i) {
            ScalarBezier b;
            b.c.resize(4);
            for (int k = 0; k < 4; ++k)
                b.c[k] = coeff(rng);
            const MPoly<double, double> p = b.poly();
            out.power.push_back({p[3], p[2], p[1], p[0]});
            out.curves.push_back(std::move(b));
        }
        return out;
    }();
    return d;
}

void BM_SolveBezierCubic(benchmark::State& state)
{
    const Data& d = data();
    KWArray<double> roots;
    std::size_t i = 0;
    for (auto _ : state) {
        VxBezier::solve(d.curves[i], roots);
        benchmark::DoNotOptimize(roots.data());
        i = (i + 1) & (kCurves - 1);
    }
}
BENCHMARK(BM_SolveBezierCubic);

void BM_SolveCubicBaseline(benchmark::State& state)
{
    const Data& d = data();
    double roots[4];
    int count = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = d.power[i];
        solveCubic(c[0], c[1], c[2], c[3], &count, roots);
        benchmark::DoNotOptimize(roots);
        benchmark::DoNotOptimize(count);
        i = (i + 1) & (kCurves - 1);
    }
}
BENCHMARK(BM_SolveCubicBaseline);

} // namespace

BENCHMARK_MAIN();
