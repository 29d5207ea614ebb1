// Feeding a builder: n add2d calls with partitionWorld every 100 (each
// partition starts a light-only copy of the root below the partition group)
// against the bare cost of appending the same n shared pointers to a
// KWArray. Goal: within 3x of the baseline, growing linearly with n (the
// 10,000 case is the one to compare; 20,000 and 40,000 show the growth).
//
// The objects are made once, 65,536 of them in a shuffled order, and each
// iteration takes the next n, so the caches see new objects every time.

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWArray.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kObjects = 65536;

class BenchLayer : public VxSceneObject {
public:
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(); }
    KWVector4<double> plane() const override { return KWVector4<double>(0, 0, 1, 0); }
    VxRayHit cast(const KWRay3<double>&, VxSceneInstance*) override { return VxRayHit(); }
};

const std::vector<KWPtr<VxSceneObject>>& objects()
{
    static const std::vector<KWPtr<VxSceneObject>> all = [] {
        std::vector<KWPtr<VxSceneObject>> out;
        out.reserve(kObjects);
        for (std::size_t i = 0; i < kObjects; ++i)
            out.push_back(KWPtr<VxSceneObject>(new BenchLayer));
        std::mt19937_64 rng(2026);
        std::shuffle(out.begin(), out.end(), rng);
        return out;
    }();
    return all;
}

void BM_Add2dWithPartitions(benchmark::State& state)
{
    const std::vector<KWPtr<VxSceneObject>>& all = objects();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::size_t cursor = 0;
    VxAASettings aa;
    for (auto _ : state) {
        VxGraphBuilder builder(KWMakePtr<VxGroup>(), aa);
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0 && i % 100 == 0)
                builder.partitionWorld();
            builder.add2d(all[cursor]);
            cursor = (cursor + 1) & (kObjects - 1);
        }
        benchmark::DoNotOptimize(builder.worldRoot().get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Add2dWithPartitions)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN);

// The baseline: the same pointers appended to one array, its capacity
// doubling as it grows.
void BM_AppendPointers(benchmark::State& state)
{
    const std::vector<KWPtr<VxSceneObject>>& all = objects();
    const int n = static_cast<int>(state.range(0));
    std::size_t cursor = 0;
    for (auto _ : state) {
        KWArray<KWPtr<VxSceneObject>> array;
        for (int i = 0; i < n; ++i) {
            const int count = array.count();
            if (count == array.capacity())
                array.resize(count + 1, count < 4 ? 8 : 2 * count);
            else
                array.resize(count + 1, array.capacity());
            array[count] = all[cursor];
            cursor = (cursor + 1) & (kObjects - 1);
        }
        benchmark::DoNotOptimize(array.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AppendPointers)->Arg(10000)->Arg(20000)->Arg(40000)->Complexity(benchmark::oN);

} // namespace

