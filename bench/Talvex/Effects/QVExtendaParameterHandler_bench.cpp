// Reading a plug-in parameter through the handler (the plug-in's road: the
// published channel map, then the channel) against reading the same
// channel directly; looking a protocol up in an instance's API registry
// against a bare hash-map lookup of the same names. IDs and names come in a
// random order too long for the predictors to learn.

#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kParameters = 256;
// A power of two, so that the index can wrap with a mask instead of a division: (16383 + 1) &
// 16383 = 0.
constexpr int kSequence = 1 << 14;

// The handler is built on the address of root, and members are constructed in declaration order,
// so root has to stay declared before it.
struct Parameters {
    Parameters() : root(nullptr, KWString("Root"), 1), handler(&root)
    {
        for (int id = 1; id <= kParameters; ++id) {
            // Every parameter gets a different value, from 0.001 for ID 1 to 0.256 for ID 256.
            handler.addFloatSlider("P", static_cast<std::uint32_t>(id), id / 1000.0, 0, 1, 0, 1, 0.1, 0);
            // IDs start at 1 and are added in order, so the channel of an ID sits at index ID − 1.
            // The cast gives null for anything that is not a QVChannel, and the direct read uses
            // the pointer unchecked.
            channels.push_back(dynamic_cast<QVChannel*>(handler.channelWithID(static_cast<std::uint32_t>(id))));
        }
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pick(1, kParameters);
        for (int i = 0; i < kSequence; ++i)
            order.push_back(pick(random));
    }
    QVChannelFolder root;
    QVExtendaParameterHandler handler;
    std::vector<QVChannel*> channels;
    std::vector<int> order;
};

// Built on the first call and kept until the process ends. Both benchmarks call this before their
// timed loop, so the setup is not measured and both read the same channels in the same order.
Parameters& parameters()
{
    static Parameters* shared = new Parameters;
    return *shared;
}

void BM_GetFloatValueThroughHandler(benchmark::State& state)
{
    Parameters& p = parameters();
    const CMTime t = CMTimeMake(5, 30);
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        double value = 0;
        p.handler.getFloatValue(&value, static_cast<std::uint32_t>(p.order[i]), t);
        sum += value;
        i = (i + 1) & (kSequence - 1);
    }
    // The sum is handed over once at the end, which keeps every read in the loop needed without
    // adding a barrier to each one.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetFloatValueThroughHandler);

void BM_ReadChannelDirectly(benchmark::State& state)
{
    Parameters& p = parameters();
    const CMTime t = CMTimeMake(5, 30);
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        // The order holds IDs and the vector counts from zero: ID 256 reads index 255.
        sum += p.channels[static_cast<std::size_t>(p.order[i] - 1)]->getValueAsDouble(t);
        i = (i + 1) & (kSequence - 1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadChannelDirectly);

// The manager is given pointers to the members declared above it, so a Registry has to stay where
// it was built; the shared one lives on the heap and is never moved.
struct Registry {
    Registry() : root(nullptr, KWString("Root"), 1), handler(&root)
    {
        // Picks the member that answers for a row's role. Roles without a case of their own all go
        // to the dynamic handler.
        auto objectFor = [this](QVExtendaAPIManager::Role role) -> QVExtendaAPIObject* {
            switch (role) {
            case QVExtendaAPIManager::Role::parameterHandler: return &handler;
            case QVExtendaAPIManager::Role::timing: return &timing;
            case QVExtendaAPIManager::Role::threeD: return &threeD;
            case QVExtendaAPIManager::Role::lighting: return &lighting;
            default: return &dynamic;
            }
        };
        manager.registerRows(QVExtendaAPIManager::parameterHandlerRows(), true, objectFor);
        manager.registerRows(QVExtendaAPIManager::remainingHandlerRows(), true, objectFor);
        for (const auto* rows : {&QVExtendaAPIManager::parameterHandlerRows(), &QVExtendaAPIManager::remainingHandlerRows()})
            for (const auto& row : *rows) {
                // Only the row's pointer is kept, not a copy of the text, so the row tables must
                // outlive this object. The map below makes its own string keys.
                names.push_back(row.protocol);
                // The manager's own answer is stored, so both lookups return the same pointers for
                // the same names. This needs the rows registered first.
                bare.emplace(row.protocol, manager.apiForProtocol(row.protocol));
            }
        std::mt19937 random(777);
        // The upper bound is inclusive, hence size − 1; with no names at all it would wrap round
        // to a huge index.
        std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
        for (int i = 0; i < kSequence; ++i)
            order.push_back(names[pick(random)]);
    }
    QVChannelFolder root;
    QVExtendaParameterHandler handler;
    QVExtendaTimingAPI timing;
    QVExtenda3DAPI threeD;
    QVFxLightingAPIHandler lighting;
    ExtendaAPIHandler dynamic{&handler};
    QVExtendaAPIManager manager;
    std::vector<const char*> names;
    std::vector<const char*> order;
    std::unordered_map<std::string, void*> bare;
};

Registry& registry()
{
    static Registry* shared = new Registry;
    return *shared;
}

void BM_ApiForProtocol(benchmark::State& state)
{
    Registry& r = registry();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.manager.apiForProtocol(r.order[i]));
        i = (i + 1) & (kSequence - 1);
    }
}
BENCHMARK(BM_ApiForProtocol);

void BM_BareHashMapLookup(benchmark::State& state)
{
    Registry& r = registry();
    std::size_t i = 0;
    for (auto _ : state) {
        // The same work a caller with a C string does: make the key, find it.
        auto found = r.bare.find(std::string(r.order[i]));
        // Both outcomes are reduced to one pointer, the form the manager's lookup returns. Every
        // name in the order was also put into the map, so the null branch is not taken here.
        benchmark::DoNotOptimize(found == r.bare.end() ? nullptr : found->second);
        i = (i + 1) & (kSequence - 1);
    }
}
BENCHMARK(BM_BareHashMapLookup);

} // namespace

BENCHMARK_MAIN();
