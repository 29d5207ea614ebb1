// Reading a project of many empty layers: the hello sample with N empty
// sibling layers added at the end of its scene, read by an empty document
// from memory (nodes, channels, behaviours made and registered with the
// document's notifications; making and destroying the document left out),
// against the XML read stream alone handing the same bytes to a handler that
// takes nothing.
// Goal: 100,000 empty layers read in under 5 s.
//
// Measured (RelWithDebInfo, 15 shared cores under a load of about 50): with
// each observer registration walking the whole observer list, 10,000 layers
// took 4.8 s and 20,000 42 s (`plexa info`). With registration in constant
// time the read grows linearly: 1.08 s of CPU for 10,000 layers, 13.4 s for
// 100,000 (31.6 s wall on the loaded machine; the bare read 42 ms): the goal
// is not met yet. The profile is flat: allocation and construction of each
// layer's channel tree (about 30 KB a layer), casts and name comparisons while
// its channels are looked up, the scene's dependency passes.
// Later, 13 cores under a load of about 20: 11.9 s of CPU for 100,000 (the
// bare read 44 ms). About a third is the copy of the layer prototype's 109
// channels with their curves, a seventh the first touch of the 3 GB they
// take; meeting the goal needs channels that share the prototype's state
// until first written.
// Then the object map: each layer's built-in behaviour takes an ID counting
// down from the top of the range, and every insert moved all the earlier
// built-in entries up one place. With those IDs in a run of their own
// (13 shared cores): 10,000 layers 0.93 s of CPU (0.95 s
// before), 100,000 9.4 s (14.1 s before).

#include "ProjectBenchKit.h"

#include <Talvex/CompositorObject/QVScene.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace projectbench;

/// hello.plxn with `layers` empty layers before the end of its scene.
std::string projectWithLayers(int layers)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    const std::string path = std::string(source ? source : PLEXA_BENCH_SOURCE_DIR) + "/samples/hello/hello.plxn";
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string bytes = text.str();
    const std::size_t end = bytes.find("</scene>");
    if (end == std::string::npos)
        return {};
    std::string added;
    for (int k = 0; k < layers; ++k)
        added += "<layer name=\"L\" id=\"" + std::to_string(100000 + k) + "\"/>\n";
    bytes.insert(end, added);
    return bytes;
}

void ManyLayersRead(benchmark::State& state)
{
    Engine::get("qvmanylayers-bench");
    const int layers = int(state.range(0));
    const std::string bytes = projectWithLayers(layers);
    if (bytes.empty()) {
        state.SkipWithError("samples/hello/hello.plxn did not read");
        return;
    }
    measureDocumentRead(state, bytes, "the project did not read",
                        [layers](QVDocument& document, KWXMLReadStream& stream) {
                            return document.readFrom(stream) &&
                                   document.getScene()->getRootNodes().size() >= std::size_t(layers);
                        });
    state.counters["layers"] = layers;
}

void ManyLayersBareRead(benchmark::State& state)
{
    const std::string bytes = projectWithLayers(int(state.range(0)));
    measureBareRead(state, bytes);
}

} // namespace

BENCHMARK(ManyLayersRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ManyLayersBareRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
