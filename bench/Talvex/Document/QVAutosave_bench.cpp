// One autosave of a project of about 5 MB, against a bare atomic write of
// the same bytes:
// - Autosave: the window document writes a dated copy into the vault (the
//   project serialised, written to a temporary file, synced and renamed into
//   place, the history updated and the copy limit applied): all of it on
//   the calling (main) thread;
// - BareWrite: rt::FileSystem::writeFileAtomically of the bytes that copy
//   holds, into the same folder.
// The ratio Autosave / BareWrite is the cost of serialising on top of the
// write; both run on the same file system.
//
// The project: 300 root layers, each with 20 channels animated by six keys
// of random times and values (72,000 random numbers, so that nothing is
// learnt between layers).
//
// Measured (8 shared cores under load, ext4 /tmp on a virtual disk, three
// repetitions of 2 s, 5.18 MB): Autosave 83.4 ms, BareWrite 17.2 ms, a
// ratio of 4.9; serialising the project costs four times the write itself.

#include "ProjectBenchKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <Talvex/Channels/QVChannelSceneNode.h>

#include <runtime/FileSystem.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace projectbench;

constexpr int kLayers = 300;
constexpr int kAnimatedPerLayer = 20;
constexpr int kKeys = 6;

struct Fixture {
    Fixture()
    {
        QVPreferenceManager::Instance(); // the standard store is made once; the engine's replaces it
        Engine& engine = Engine::get("qvautosave-bench");
        vaultRoot = engine.folder + "/Projects";
        engine.preferences->setAutosaveVaultPath(KWString(vaultRoot));
        QVAutosaveVault::setClock([] { return 1767225600.0; });

        auto made = std::make_unique<QVDocument>(false);
        QVScene& scene = *made->getScene();
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(-960.0, 960.0);
        std::uniform_int_distribution<std::int64_t> frame(1, 899);
        const KWUUID layerClass = classOf("QVLayer_Factory");
        for (int n = 0; n < kLayers; ++n) {
            QVSceneNode* node = theApp->createSceneNode(layerClass, KWString("Layer"), 0);
            int keyed = 0;
            for (QVChannelBase* base : node->getRootChannel()->getAllDescendantsFlattened()) {
                auto* channel = dynamic_cast<QVChannel*>(base);
                if (!channel || !channel->isKeyframable() || channel->isLocked(true))
                    continue;
                for (int k = 0; k < kKeys; ++k) {
                    const CMTime t = CMTimeMake(k == 0 ? 0 : frame(random), 30);
                    channel->addKeypointAt(t);
                    channel->setValueAndIgnoreRecordOption(t, value(random));
                }
                if (channel->isAnimated() && ++keyed == kAnimatedPerLayer)
                    break;
            }
            scene.addRootNode(node);
        }
        window = std::make_unique<QVObjCDocument>(std::move(made));
        window->setFileURL(engine.folder + "/Bench.plxn");
        bareFolder = engine.folder + "/bare";
        rt::FileSystem::createDirectories(bareFolder);

        // One copy made first gives the bytes of the bare write.
        window->updateChangeCount(rt::Document::Change::done);
        window->autosave();
        const auto* history = window->getAutosaveHistory();
        if (!history || history->empty() || !rt::FileSystem::readFile(history->back().path, bytes, 1u << 30))
            std::fprintf(stderr, "the first autosave wrote nothing\n");
    }
    static Fixture& get()
    {
        static Fixture fixture;
        return fixture;
    }
    std::string vaultRoot;
    std::string bareFolder;
    std::string bytes;
    std::unique_ptr<QVObjCDocument> window;
};

void Autosave(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    for (auto _ : state) {
        fixture.window->updateChangeCount(rt::Document::Change::done);
        fixture.window->autosave();
    }
    if (fixture.bytes.empty())
        state.SkipWithError("the autosave wrote nothing");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.bytes.size()));
    state.counters["MB"] = double(fixture.bytes.size()) / 1e6;
}

void BareWrite(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    const std::string path = fixture.bareFolder + "/Bench_2026-01-01_0000.plxn";
    for (auto _ : state) {
        if (!rt::FileSystem::writeFileAtomically(path, fixture.bytes))
            state.SkipWithError("the bare write failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture.bytes.size()));
    state.counters["MB"] = double(fixture.bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(Autosave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
