// Redeeming texture-store tokens whose texture is made (the hit every draw
// of a textured material takes): 4,096 tokens redeemed in a shuffled order
// against a bare look-up of the same handles in a map per token keyed by
// screen, as the token keeps them. Goal: within 2× of the bare look-up.
// (Redeeming without the caller's GL wrapper also finds the current
// context, about 0.6 µs on llvmpipe: 25 to 30 times the look-up.)

#include <Vantrix/VxTextureFactory.h>
#include <Vantrix/VxTextureStoreToken.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include "GLBenchContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kTokens = 4096;

/// A factory whose texture is one shared name made elsewhere: the bench
/// measures the look-up, not the making.
class FixedFactory : public VxTextureFactoryImpl {
public:
    FixedFactory(const KWHash128& key, const Rasterine::TextureHandle& t) : VxTextureFactoryImpl(key), texture(t) {}
    void start() override {}
    Rasterine::TextureHandle makeTexture(Rasterine::GL&) override { return texture; }
    Rasterine::TextureHandle texture;
};

struct Fixture {
    std::vector<VxTextureStoreToken> tokens;
    std::vector<std::map<int, Rasterine::TextureHandle>> bare;
    std::vector<int> order;
};

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* out = new Fixture();
        Rasterine::GL gl;
        const Rasterine::TextureHandle texture =
            Rasterine::TextureHandle::create(gl, Rasterine::TextureDescription(Rasterine::GLenums::kTexture2D, 4, 4, Rasterine::GLenums::kRGBA8));
        for (int i = 0; i < kTokens; ++i) {
            KWHash128 key;
            key.w0 = static_cast<std::uint32_t>(i + 1);
            out->tokens.emplace_back(std::shared_ptr<VxTextureFactoryImpl>(std::make_shared<FixedFactory>(key, texture)));
            out->tokens.back().redeem(); // made: later redeems hit
            out->bare.emplace_back();
            out->bare.back().emplace(0, texture);
        }
        out->order.resize(kTokens);
        for (int i = 0; i < kTokens; ++i)
            out->order[static_cast<std::size_t>(i)] = i;
        std::shuffle(out->order.begin(), out->order.end(), std::mt19937(1234));
        return out;
    }();
    return *f;
}

void BM_RedeemHit(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Fixture& f = fixture();
    Rasterine::GL gl; // a draw has its wrapper at hand
    for (auto _ : state)
        for (int i : f.order)
            benchmark::DoNotOptimize(f.tokens[static_cast<std::size_t>(i)].redeem(gl).getName());
    state.SetItemsProcessed(state.iterations() * kTokens);
}

void BM_BareMapLookup(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Fixture& f = fixture();
    for (auto _ : state)
        for (int i : f.order) {
            const auto& m = f.bare[static_cast<std::size_t>(i)];
            const auto found = m.find(0);
            Rasterine::TextureHandle copy = found->second;
            benchmark::DoNotOptimize(copy.getName());
        }
    state.SetItemsProcessed(state.iterations() * kTokens);
}

} // namespace

BENCHMARK(BM_BareMapLookup)->MinTime(1.0);
BENCHMARK(BM_RedeemHit)->MinTime(1.0);


BENCHMARK_MAIN();
