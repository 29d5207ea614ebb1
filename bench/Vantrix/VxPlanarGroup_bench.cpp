// condense of herds of 100 and 1,000 one-drawer sets; folding is quadratic
// by design, so the growth between the two is what to watch. The baseline
// is building the same herd alone.

#include <Vantrix/VxPlanarGroup.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPlanes = 65536; // random planes, cycled

const std::vector<KWVector4<double>>& planes()
{
    static const std::vector<KWVector4<double>> all = [] {
        std::vector<KWVector4<double>> out;
        std::mt19937_64 rng(77);
        std::uniform_real_distribution<double> u(-1, 1);
        // A quarter of the planes repeat an earlier one, so some groups merge.
        for (std::size_t i = 0; i < kPlanes; ++i)
            out.push_back(i % 4 == 3 ? out[i / 2] : KWVector4<double>(u(rng), u(rng), u(rng), u(rng)));
        return out;
    }();
    return all;
}

void fillHerd(VxPlanarGroupHerd& herd, std::size_t n, std::size_t& cursor)
{
    const std::vector<KWVector4<double>>& all = planes();
    for (std::size_t k = 0; k < n; ++k) {
        herd.add(new VxPlanarGroupSet(all[cursor], nullptr));
        cursor = (cursor + 1) & (kPlanes - 1);
    }
}

void BM_BuildHerd(benchmark::State& state)
{
    std::size_t cursor = 0;
    for (auto _ : state) {
        VxPlanarGroupHerd herd;
        fillHerd(herd, static_cast<std::size_t>(state.range(0)), cursor);
        benchmark::DoNotOptimize(herd.count());
    }
}
BENCHMARK(BM_BuildHerd)->Arg(100)->Arg(1000);

void BM_BuildAndCondense(benchmark::State& state)
{
    std::size_t cursor = 0;
    for (auto _ : state) {
        VxPlanarGroupHerd herd;
        fillHerd(herd, static_cast<std::size_t>(state.range(0)), cursor);
        std::unique_ptr<VxPlanarGroupSet> set(herd.condense());
        benchmark::DoNotOptimize(set->count());
    }
}
BENCHMARK(BM_BuildAndCondense)->Arg(100)->Arg(1000);

} // namespace
