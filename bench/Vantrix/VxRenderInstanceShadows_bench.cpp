// A render of the shadows world with 20 casters, with the spot light's
// shadows on and off: what the shadow passes (a caster search per face, one
// map per caster, the depth comparisons) add to the same render. Reported,
// not held to a goal. Processor renderer, 256 × 256.

#include <support/ShadowsWorld.h>

#include <nimbrel/cpu/NBCPURenderer.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSize = 256;

/// The shadows world of the tests (tests/support) at 256 × 256: 20 cards of
/// 16 × 16 scattered 5 to 40 above the floor (a fixed seed), the spot 120
/// above the floor's centre.
KWPtr<VxRenderer> world(bool shadows)
{
    plexa::test::ShadowsWorld w;
    w.castsShadows = shadows;
    w.size = kSize;
    w.light = KWVector3<double>(0, 0, 120);
    w.scatteredCasters = 20;
    return plexa::test::makeShadowsWorld(w);
}

void renderOnce(VxRenderer& renderer, NBRenderer* nb, std::vector<NBVec4f>& out)
{
    plexa::test::pullShadowsWorld(renderer, nb, kSize, out);
}

void BM_ShadowsWorld(benchmark::State& state)
{
    const bool shadows = state.range(0) != 0;
    KWPtr<VxRenderer> renderer = world(shadows);
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    std::vector<NBVec4f> out(kSize * kSize);
    for (auto _ : state) {
        renderOnce(*renderer, cpu.get(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(shadows ? "20 casters, shadows on" : "shadows off (baseline)");
}

} // namespace

BENCHMARK(BM_ShadowsWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
