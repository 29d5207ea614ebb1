// Extruding the glyphs of 3-D text: 100 random letters and digits of DejaVu
// Sans at 36 points, bevelled front and back, 12 deep.
// - SequenceOnAllCores: TXExtrude3DGlyphSequence::process of the 100 glyphs,
//   chunked over the engine's worker count on the shared extrusion pool, into
//   a graph builder (fix-up and adds included);
// - OneAfterAnother: the same 100 extrusions called in turn on this thread.
// Each iteration extrudes with a tolerance of its own, so the mesh cache
// misses in both (the skeletons, shared by sizes and profiles, stay cached
// after the first iteration in both alike).
// Goal: OneAfterAnother ÷ SequenceOnAllCores ≥ 0.6 × the core count (the
// "cores" and "speedup" counters of SequenceOnAllCores).
//
// Measured on a shared 15-core machine at a load average of 29 (other
// builds running): 723 ms against 410 ms, a speedup of 1.76 on 15 cores
// (goal 9); with PLEXA_THREADS at 4 and 8, 2.04 and 1.88. Not met. Where the
// time goes (perf, 8 threads): all of it in the extrusion itself (straight
// skeleton sections and their kinetic graph, the offset expansions, and a
// quarter in malloc and free); no lock of the caches or the pool shows. The
// one-after-another arm got 68% of a core (491 ms of processor time in 723
// ms), so the machine had about half a core per thread to give. Beyond the
// load, the chunking caps the gain: 100 glyphs on 15 cores are 16 chunks of
// 6 and then 4 single glyphs, so one thread does two chunks while the
// others wait, at most about 7.7 on an idle machine. What 0.6 × the cores
// would take: an idle machine, and chunks no more than the cores (or the
// pool handing out single glyphs), with an allocator of per-thread arenas
// for the extrusion's many small nodes.

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/TXExtrude3DGlyphSequence.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>

#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphs = 100;
const KWString kFont = "DejaVuSans";

const std::vector<std::uint16_t>& randomGlyphs()
{
    static const std::vector<std::uint16_t> glyphs = [] {
        const std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(kFont);
        const std::u32string pool = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%?";
        std::mt19937 random(80);
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::vector<std::uint16_t> out;
        for (int i = 0; i < kGlyphs; ++i)
            out.push_back(data ? data->glyphForCharacter(pool[pick(random)]) : 0);
        return out;
    }();
    return glyphs;
}

/// A tolerance no earlier iteration used: a fresh mesh-cache key.
double freshTolerance()
{
    static double next = 0.0625;
    next += 1e-9;
    return next;
}

void fill(TXExtrude3DGlyph& g, std::uint16_t glyph, double tolerance, std::uint32_t index)
{
    g.glyph = glyph;
    g.fontName = kFont;
    g.size = 36.0f;
    g.extrusionDepth = 12.0;
    g.index = index;
    g.extrusionParameters.profile.build(1.5, 1.5, 1.5, 1.5, kVxExtrusionRound, kVxExtrusionBevel, 12, 0);
    g.extrusionParameters.tolerance = tolerance;
}

double sequential = 0.0; // seconds per iteration of OneAfterAnother

void OneAfterAnother(benchmark::State& state)
{
    const std::vector<std::uint16_t>& glyphs = randomGlyphs();
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TXExtrude3DGlyph>> records;
        const double tolerance = freshTolerance();
        for (int i = 0; i < kGlyphs; ++i) {
            records.push_back(std::make_unique<TXExtrude3DGlyph>());
            fill(*records.back(), glyphs[static_cast<std::size_t>(i)], tolerance, static_cast<std::uint32_t>(i));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (auto& record : records)
            record->extrude();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(records.back()->group.get());
    }
    sequential = total / static_cast<double>(state.iterations());
}

void SequenceOnAllCores(benchmark::State& state)
{
    const std::vector<std::uint16_t>& glyphs = randomGlyphs();
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        QVRenderGraphState graphState;
        auto sequence = std::make_unique<TXExtrude3DGlyphSequence>(9, graphState);
        const double tolerance = freshTolerance();
        for (int i = 0; i < kGlyphs; ++i)
            fill(*sequence->addExtrudeGlyph(), glyphs[static_cast<std::size_t>(i)], tolerance,
                 static_cast<std::uint32_t>(i));
        VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
        builder.addGroupAndMakeCurrent(KWPtr<VxGroup>(new VxGroup()));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        sequence->process(&builder, 0, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        builder.endInsertingIntoGroup();
        sequence.reset();
        state.ResumeTiming();
    }
    const double parallel = total / static_cast<double>(state.iterations());
    const int cores = TXExtrude3DGlyphSequence::coreCount();
    state.counters["cores"] = cores;
    if (sequential > 0.0 && parallel > 0.0) {
        state.counters["speedup"] = sequential / parallel;
        state.counters["goal"] = 0.6 * cores;
    }
}

} // namespace

BENCHMARK(OneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SequenceOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
