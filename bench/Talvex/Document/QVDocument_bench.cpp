// Opening and saving a project of 1,000 layers with 20,000 animated
// channels, against the serialiser streams alone on the same bytes:
// - DocumentSave: the document writes the whole project file (display
//   version, factory table, its rows and the scene) into an in-memory XML
//   stream, as saving does without the file;
// - BareWrite: the same element tree, as plain elements with their
//   attributes and values, written by the same XML stream;
// - DocumentOpen: an empty document reads the project file from memory
//   (every row, the scene, its nodes, channels and keys); making the empty
//   document and destroying it afterwards are left out of the time;
// - BareRead: the XML read stream hands every element of the same bytes to
//   a handler that takes nothing from it.
// Goal: each document form at least half the MB/s of its bare form
// (bytes_per_second of the same run).
//
// The project: 1,000 root layers, each with 20 of its channels animated by
// three keys of random times and values (65,536 and more random numbers
// in all, so that nothing is learnt between layers).
//
// Measured (RelWithDebInfo, 8 shared cores under a load of 15 to 20, one
// run, 13.7 MB of XML): DocumentSave 94 MB/s against BareWrite 91 MB/s
// (1.04, goal met); DocumentOpen 8.6 MB/s against BareRead 65 MB/s (0.13,
// goal not met: making each layer's channel tree and reading 60,000 keys
// into it costs most; the scene's own read benchmark shows the same
// shape).
//
// Since then a layer copies its element channels once (no clone that its
// own members replace), channel chains share one empty state, reading a
// default or name a channel already holds changes nothing, and the scene
// links dependencies once after reading: 855 allocations per layer read
// instead of 1,792 (70 MB instead of 128 MB). Under a load of 20 to 25:
// DocumentOpen 25 MB/s median, 21 MB/s mean, against BareRead 64 MB/s
// (0.40 median, 0.32 mean). The first open of a run costs two to four
// times the others (the heap grows: fresh pages and the allocator sorting
// what building the project freed), which pulls the mean down.
//
// Then the channel tree of a copied layer was made lighter: copies share
// the name and item texts of their channels and the holder of their
// curve's published state, a curve keeps its state inside itself (what it
// needs only while being read stays with the reading thread), a channel
// holds its processing chain by value and the chain makes a state of its
// own only when a node joins it, and an enum channel given the items it
// holds already splits nothing. DocumentOpenFootprint reports, for one
// open: 363 allocations per layer instead of 855, and 50.9 KB of heap kept
// per layer instead of 70.7 KB. Three runs of --benchmark_repetitions=3
// under a load of 6 to 10, DocumentOpen against BareRead of the same run:
//   before: median 0.58, 0.52, 0.57; mean 0.48, 0.44, 0.58 (in the first
//           two runs one iteration per repetition, among them the first
//           open at 550 and 620 ms against 200 to 300 ms for the others)
//   after:  median 0.57, 0.57, 0.60; mean 0.60, 0.57, 0.60 (three or four
//           iterations per repetition, 190 to 230 ms each)
// Both forms now meet the goal of 0.5. What remains is mostly the reader
// itself (expat and the serializer's handler stack, about half of an
// open), making each layer's channels (one curve and one channel object
// per channel, a copied private display record per enum channel) and the
// scene's dependency pass, which copies each folder's child list.

#include "ProjectBenchKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <Talvex/Channels/QVChannelSceneNode.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <random>
#include <string>

namespace {

// Allocations are counted only while a footprint pass runs, never in the
// timed loops.
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};

} // namespace

// The replacements are never inlined: inlined into a caller, the compiler
// would see malloc() paired with operator delete, or operator new with free(),
// and report them as mismatched.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace projectbench;

constexpr int kLayers = 1000;
constexpr int kAnimatedPerLayer = 20;

/// The document with the project, built once.
QVDocument& projectDocument()
{
    static std::unique_ptr<QVDocument> document = [] {
        Engine::get("qvdocument-bench");
        auto made = std::make_unique<QVDocument>(false);
        QVScene& scene = *made->getScene();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(-960.0, 960.0);
        std::uniform_int_distribution<std::int64_t> frame(1, 899);
        const KWUUID layerClass = classOf("QVLayer_Factory");
        std::size_t animated = 0;
        for (int n = 0; n < kLayers; ++n) {
            QVSceneNode* node = theApp->createSceneNode(layerClass, KWString("Layer"), 0);
            int keyed = 0;
            for (QVChannelBase* base : node->getRootChannel()->getAllDescendantsFlattened()) {
                auto* channel = dynamic_cast<QVChannel*>(base);
                if (!channel || !channel->isKeyframable() || channel->isLocked(true))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const CMTime t = CMTimeMake(k == 0 ? 0 : frame(random), 30);
                    channel->addKeypointAt(t);
                    channel->setValueAndIgnoreRecordOption(t, value(random));
                }
                if (channel->isAnimated() && ++keyed == kAnimatedPerLayer)
                    break;
            }
            animated += std::size_t(keyed);
            scene.addRootNode(node);
        }
        if (animated != std::size_t(kLayers) * kAnimatedPerLayer)
            std::fprintf(stderr, "only %zu channels could be animated\n", animated);
        return made;
    }();
    return *document;
}

/// The whole project file, as saving writes it.
void writeProject(QVDocument& document, KWXMLWriteStream& stream)
{
    document.writeTo(stream);
    stream.close();
}

const std::string& projectBytes()
{
    static const std::string bytes =
        writtenBytes([](KWXMLWriteStream& stream) { writeProject(projectDocument(), stream); });
    return bytes;
}

const Tree& projectTree()
{
    static const Tree tree = readTree(projectBytes());
    return tree;
}

void DocumentSave(benchmark::State& state)
{
    QVDocument& document = projectDocument();
    measureWrite(state, projectBytes().size(), [&](KWXMLWriteStream& stream) { writeProject(document, stream); });
}

void BareWrite(benchmark::State& state)
{
    measureBareWrite(state, projectTree(), projectBytes().size());
}

void DocumentOpen(benchmark::State& state)
{
    measureDocumentRead(state, projectBytes(), "the project did not read",
                        [](QVDocument& document, KWXMLReadStream& stream) {
                            return document.readFrom(stream) && document.getScene()->getRootNodes().size() >= kLayers;
                        });
}

/// What one open costs the heap, per layer: allocations made while
/// reading, and the heap still in use afterwards (the document's own share
/// included, the empty document's left out).
struct Footprint {
    double allocationsPerLayer = 0;
    double bytesPerLayer = 0;
};

const Footprint& openFootprint()
{
    static const Footprint footprint = [] {
        const std::string& bytes = projectBytes();
        Footprint made;
        malloc_trim(0);
        auto document = std::make_unique<QVDocument>(false);
        const std::size_t before = mallinfo2().uordblks;
        gAllocations.store(0);
        gCounting.store(true);
        KWXMLReadStream stream(bytes.data(), bytes.size());
        const bool read = document->readFrom(stream);
        gCounting.store(false);
        const std::size_t after = mallinfo2().uordblks;
        if (!read)
            std::fprintf(stderr, "the project did not read\n");
        made.allocationsPerLayer = double(gAllocations.load()) / kLayers;
        made.bytesPerLayer = (double(after) - double(before)) / kLayers;
        return made;
    }();
    return footprint;
}

void DocumentOpenFootprint(benchmark::State& state)
{
    const Footprint& footprint = openFootprint();
    for (auto _ : state)
        benchmark::DoNotOptimize(footprint.bytesPerLayer);
    state.counters["allocations/layer"] = footprint.allocationsPerLayer;
    state.counters["bytes/layer"] = footprint.bytesPerLayer;
}

void BareRead(benchmark::State& state)
{
    measureBareRead(state, projectBytes());
}

} // namespace

BENCHMARK(DocumentSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentOpenFootprint)->Iterations(1);
