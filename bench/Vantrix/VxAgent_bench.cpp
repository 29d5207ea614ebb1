// A pull of a default-space source nested 8 deep (each source pulls the next
// through its child agent) against the bare 4x4 products the pulls compute
// (two a level: the child's pixel transform and the child's pixel transform
// seen from the parent), on 65,536 random pixel transforms cycled. Goal:
// within 3x of the bare products, and one allocation per pull (the pull's
// matrix bundle); the allocations per pull are reported as a counter.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

std::atomic<long long> gAllocations{0};

} // namespace

// The replacements are never inlined: inlined into a caller, the compiler
// would see malloc() paired with operator delete, or operator new with free(),
// and report them as mismatched.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using Matrix = KWMatrix44Tmpl<double>;
constexpr std::size_t kCases = 65536;
constexpr int kDepth = 8;

const std::vector<Matrix>& pixelTransforms()
{
    static const std::vector<Matrix> all = [] {
        std::vector<Matrix> out(kCases);
        std::mt19937_64 rng(1108);
        std::uniform_real_distribution<double> u(-2.0, 2.0), t(-500.0, 500.0);
        for (Matrix& m : out) {
            m[0][0] = u(rng) + 3.0;
            m[0][1] = u(rng);
            m[1][0] = u(rng);
            m[1][1] = u(rng) + 3.0;
            m[0][3] = t(rng);
            m[1][3] = t(rng);
        }
        return out;
    }();
    return all;
}

/// Pulls its inner source through the child agent it is given; the last one
/// answers a fixed node.
class NestedSource : public VxImageSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override { return inner ? agent.getNimbrel(inner) : node; }
    NestedSource* inner = nullptr;
    NBRef<NBNode> node;
};

struct Chain {
    Chain()
    {
        sources[kDepth - 1].node = NBRef<NBNode>(new NBNode());
        for (int i = 0; i + 1 < kDepth; ++i)
            sources[i].inner = &sources[i + 1];
    }
    NestedSource sources[kDepth];
};

void BM_VxAgentNestedPull(benchmark::State& state)
{
    const std::vector<Matrix>& all = pixelTransforms();
    VxRenderParameters p;
    Chain chain;
    std::size_t i = 0;
    long long pulls = 0;
    const long long before = gAllocations.load();
    for (auto _ : state) {
        VxAgent root(p, &all[i], true);
        NBRef<NBNode> n = root.getNimbrel(&chain.sources[0]);
        benchmark::DoNotOptimize(n.get());
        pulls += kDepth;
        i = (i + 1) & (kCases - 1);
    }
    state.counters["allocations/pull"] =
        benchmark::Counter(double(gAllocations.load() - before) / double(pulls ? pulls : 1));
}
BENCHMARK(BM_VxAgentNestedPull);

// The bare products: per level, child pixel = parent pixel × client, and the
// child's pixel seen from the parent = child pixel × inverse client.
void BM_VxAgentNestedPullBareProducts(benchmark::State& state)
{
    const std::vector<Matrix>& all = pixelTransforms();
    const Matrix client, inverseClient;
    std::size_t i = 0;
    for (auto _ : state) {
        Matrix pixel = all[i];
        for (int level = 0; level < kDepth; ++level) {
            Matrix childPixel = pixel * client;
            benchmark::DoNotOptimize(childPixel.data());
            Matrix seen = childPixel * inverseClient;
            benchmark::DoNotOptimize(seen.data());
            pixel = childPixel;
        }
        benchmark::DoNotOptimize(pixel.data());
        i = (i + 1) & (kCases - 1);
    }
}
BENCHMARK(BM_VxAgentNestedPullBareProducts);

} // namespace
