// The scene's object registry and dependency walk against bare baselines on
// the same data:
//  - lookups by object ID at 100,000 registered objects (65,536 random IDs,
//    cycled) against std::lower_bound on a plain sorted vector (goal: under
//    100 ns a lookup; the map takes its mutex and checks its one-entry cache);
//  - 100,000 registrations in ascending ID order into a fresh map against
//    inserting the same IDs into a std::set;
//  - getReferencedNodes along a chain of 10,000 dependencies against
//    inserting the same 10,000 IDs into a std::set (the result alone).
//
// Measured (RelWithDebInfo, 8 shared cores under a load of about 10; means
// of three runs): lookups 125 ns against 113 ns (1.11×); registrations
// 26.8 ms against 10.8 ms (2.5×, the arrays grow 1,000 entries at a time);
// the chain 1.30 ms against 0.53 ms (2.4×). The lookup goal of 100 ns is
// missed on this loaded machine by the baseline itself.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr std::size_t kObjects = 100000;
constexpr std::size_t kQueries = 65536;
constexpr std::uint32_t kFirstID = 2000000000u;

/// 100,000 objects with ascending IDs and random gaps, and 65,536 random
/// queries (nine in ten hit a registered ID).
struct Registry {
    std::vector<std::unique_ptr<QVStyle>> objects;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> queries;

    Registry()
    {
        std::mt19937 random(42);
        std::uniform_int_distribution<std::uint32_t> gap(1, 8);
        std::uint32_t id = kFirstID;
        for (std::size_t i = 0; i < kObjects; ++i) {
            id += gap(random);
            ids.push_back(id);
            objects.push_back(std::make_unique<QVStyle>(nullptr, "S", id));
        }
        std::uniform_int_distribution<std::size_t> pick(0, kObjects - 1);
        std::uniform_int_distribution<int> hit(0, 9);
        for (std::size_t i = 0; i < kQueries; ++i)
            queries.push_back(hit(random) ? ids[pick(random)] : ids[pick(random)] + 1);
    }

    static Registry& get()
    {
        static Registry registry;
        return registry;
    }
};

void NodeMapLookup(benchmark::State& state)
{
    Registry& registry = Registry::get();
    QVScene::QVNodeMap map;
    for (auto& object : registry.objects)
        map.setNode(object.get());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map[registry.queries[i]]);
        i = (i + 1) & (kQueries - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NodeMapLookup);

void SortedVectorLookup(benchmark::State& state)
{
    Registry& registry = Registry::get();
    std::vector<std::uint32_t> ids = registry.ids;
    std::vector<QVObjectManipulator*> objects;
    for (auto& object : registry.objects)
        objects.push_back(object.get());
    std::size_t i = 0;
    for (auto _ : state) {
        const std::uint32_t id = registry.queries[i];
        auto at = std::lower_bound(ids.begin(), ids.end(), id);
        QVObjectManipulator* found = (at != ids.end() && *at == id) ? objects[at - ids.begin()] : nullptr;
        benchmark::DoNotOptimize(found);
        i = (i + 1) & (kQueries - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SortedVectorLookup);

void NodeMapAscendingRegistrations(benchmark::State& state)
{
    Registry& registry = Registry::get();
    for (auto _ : state) {
        QVScene::QVNodeMap map;
        for (auto& object : registry.objects)
            map.setNode(object.get());
        benchmark::DoNotOptimize(map.count());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(NodeMapAscendingRegistrations)->Unit(benchmark::kMillisecond);

void SetAscendingInserts(benchmark::State& state)
{
    Registry& registry = Registry::get();
    for (auto _ : state) {
        std::set<std::uint32_t> set;
        for (std::uint32_t id : registry.ids)
            set.insert(id);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(SetAscendingInserts)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t kChain = 10000;

void ReferencedNodesAlongAChain(benchmark::State& state)
{
    QVScene scene(nullptr);
    // Each link depends on the one before it: the last reaches them all.
    for (std::uint32_t i = 1; i < kChain; ++i)
        scene.addNodeDependency(kFirstID + i - 1, kFirstID + i);
    for (auto _ : state) {
        std::set<std::uint32_t> out;
        scene.getReferencedNodes(kFirstID + kChain - 1, &out);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(ReferencedNodesAlongAChain)->Unit(benchmark::kMillisecond);

void SetInsertOfTheChain(benchmark::State& state)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t i = 0; i + 1 < kChain; ++i)
        chain.push_back(kFirstID + kChain - 2 - i);
    for (auto _ : state) {
        std::set<std::uint32_t> out;
        for (std::uint32_t id : chain)
            out.insert(id);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * kChain);
}
BENCHMARK(SetInsertOfTheChain)->Unit(benchmark::kMillisecond);

} // namespace
