// The scene's state hash for a render request, served from the cache
// manager's hash cache, against the same request computed (caching off),
// with a bare baseline in the same program: a look-up of the same 65,536
// random keys in a KWCache of hashes (what a served request costs at least).
//
// The scene holds 20 root elements, each with its own body; 65,536 render
// requests at random times (all distinct) are cycled, so neither the caches
// nor the branch predictors learn them. Goal: a served request under 1 µs.
//
// Measured (RelWithDebInfo, 8 shared cores): at a load of 10 to 19, served
// 970 ns, computed 21.4 µs (22× the served request), bare look-up 768 ns
// (served 1.26× the bare look-up); at a load of 22 (CPU time, means of
// three), served 1110 ns, computed 20.1 µs (18×), bare 934 ns (1.19×). The
// rest over the bare look-up is the scene's static-hash lock and the
// parameters' hash. The goal holds only on the less loaded machine: the
// cache's own look-up, which refreshes the entry's recency, is most of it.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMutex.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kRequests = 65536;
constexpr int kElements = 20;

class BenchElement : public QVElement {
public:
    BenchElement(const char* name, std::uint32_t weight) : QVElement(nullptr, KWString(name), 0), _weight(weight) {}
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override
    {
        stream.startElement(1);
        stream.writeValue(_weight);
        stream.endElement();
        QVElement::writeBody(stream, a, b, c);
    }

private:
    std::uint32_t _weight;
};

/// One scene, 65,536 requests at distinct random frames, and the keys the
/// baseline looks up.
struct Fixture {
    QVScene scene{nullptr};
    std::vector<std::unique_ptr<QVRenderParams>> requests;
    std::vector<KWHash128> keys;

    Fixture()
    {
        scene.getSettings().setFrameRate(30.0, false);
        const KWTimeRange extent{kCMTimeZero, CMTimeMake(10000000, 30)};
        for (int i = 0; i < kElements; ++i) {
            auto* element = new BenchElement("E", static_cast<std::uint32_t>(i));
            element->setTimeExtent(extent, true);
            scene.addRootNodeBefore(element, nullptr);
        }
        std::mt19937 random(7);
        std::vector<std::int64_t> frames(kRequests * 4);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<std::int64_t>(i);
        std::shuffle(frames.begin(), frames.end(), random);
        KWHashWriteStream stream;
        std::uniform_int_distribution<std::uint32_t> word;
        for (std::size_t i = 0; i < kRequests; ++i) {
            requests.push_back(std::make_unique<QVRenderParams>(QVRenderState(CMTimeMake(frames[i], 30))));
            requests.back()->getHash();
            keys.emplace_back(word(random), word(random), word(random), word(random));
        }
    }

    static Fixture& get()
    {
        static Fixture fixture;
        return fixture;
    }
};

void StateHashServedFromCache(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    QVCacheManager* cache = QVCacheManager::Instance();
    cache->setInhibited(false);
    cache->clearHashCache();
    KWHashWriteStream stream;
    for (auto& request : fixture.requests)
        fixture.scene.getHashForState(stream, *request);
    const std::uint64_t computedBefore = fixture.scene.getStateHashComputationCount();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.scene.getHashForState(stream, *fixture.requests[i]));
        i = (i + 1) & (kRequests - 1);
    }
    if (fixture.scene.getStateHashComputationCount() != computedBefore)
        state.SkipWithError("a request missed the hash cache");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StateHashServedFromCache);

void StateHashComputed(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    QVCacheManager* cache = QVCacheManager::Instance();
    cache->setInhibited(true);
    KWHashWriteStream stream;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.scene.getHashForState(stream, *fixture.requests[i]));
        i = (i + 1) & (kRequests - 1);
    }
    cache->setInhibited(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StateHashComputed);

void BareHashCacheLookup(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    KWCache<KWHash128, KWHash128, KWMutex> cache;
    for (const KWHash128& key : fixture.keys)
        cache.addValue(key, key, 1);
    std::size_t i = 0;
    bool found = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.findValue(fixture.keys[i], found));
        i = (i + 1) & (kRequests - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareHashCacheLookup);

} // namespace
