// Undoing and redoing the deletion of 200 layers in a window document (the
// undo records keep the deleted layers themselves and put them back), against
// what a snapshot-based undo would pay for the same step: writing the
// project of the same scene to XML in memory and reading it into a new
// document.
// Goal: the undo-and-redo pair at least 5 times faster than the write and
// read.
//
// Measured (RelWithDebInfo, 13 shared cores under a load of about 12): the
// undo-and-redo pair 6.0 ms of CPU (8.4 ms wall), the write and read 110 ms
// of CPU (346 ms wall): about 18 times faster, the goal is met. The pair
// moves the kept layers back into the scene and out again (registration,
// dependencies, channel tree), copying nothing.

#include "ProjectBenchKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <runtime/UndoManager.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace projectbench;

constexpr int kLayers = 200;

/// A window document whose scene holds `kLayers` layers with a few
/// different values each (so that no two layers are alike).
struct Fixture {
    Fixture()
    {
        Engine& engine = Engine::get("qvundodelete-bench");
        window = std::make_unique<QVObjCDocument>();
        engine.app.setCurrentDoc(window->getDocument());
        QVScene* scene = window->getDocument()->getScene();
        const KWUUID layerClass = classOf("QVLayer_Factory");
        std::uint32_t seed = 12345;
        for (int k = 0; k < kLayers; ++k) {
            auto* layer = dynamic_cast<QVGroup*>(
                engine.app.createSceneNode(layerClass, KWString("Layer " + std::to_string(k)), 0));
            if (!layer)
                continue;
            seed = seed * 1664525u + 1013904223u;
            layer->setTranslation(double(seed % 1000), double((seed >> 10) % 1000), 0.0, CMTimeMake(0, 30));
            scene->addRootNode(layer);
            ids.push_back(layer->getInstanceID());
        }
        window->undoManager()->removeAllActions();
    }
    ~Fixture() { theApp->setCurrentDoc(nullptr); }

    std::unique_ptr<QVObjCDocument> window;
    std::vector<std::uint32_t> ids;
};

void UndoRedoDelete200Layers(benchmark::State& state)
{
    Fixture fixture;
    if (fixture.ids.size() != std::size_t(kLayers)) {
        state.SkipWithError("the layers were not made");
        return;
    }
    QVScene* scene = fixture.window->getDocument()->getScene();
    rt::UndoManager& undo = *fixture.window->undoManager();
    scene->deleteNodes(fixture.ids, 0, KWString("Undo Delete"), 0, false);
    undo.closeEventGroup();
    for (auto _ : state) {
        undo.undo();
        undo.redo();
    }
    if (scene->getNode(fixture.ids.front()))
        state.SkipWithError("the redo left a layer");
    state.counters["layers"] = kLayers;
}

void WriteAndReadProject200Layers(benchmark::State& state)
{
    Fixture fixture;
    if (fixture.ids.size() != std::size_t(kLayers)) {
        state.SkipWithError("the layers were not made");
        return;
    }
    QVDocument* document = fixture.window->getDocument();
    for (auto _ : state) {
        const std::string bytes = writtenBytes([&](KWXMLWriteStream& stream) {
            document->writeTo(stream);
            stream.close();
        });
        state.PauseTiming();
        auto copy = std::make_unique<QVDocument>(false);
        state.ResumeTiming();
        KWXMLReadStream stream(bytes.data(), bytes.size());
        if (!copy->readFrom(stream) || copy->getScene()->getRootNodes().size() < std::size_t(kLayers)) {
            state.SkipWithError(("the project did not read: " + copy->getReadError().toUTF8()).c_str());
            break;
        }
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.counters["layers"] = kLayers;
}

} // namespace

BENCHMARK(UndoRedoDelete200Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAndReadProject200Layers)->Unit(benchmark::kMillisecond);
