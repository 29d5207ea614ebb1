// The mesh cache of extruded glyphs: a hit through vxExtrudeText (key built
// from the caller's arguments, spin lock, look-up) against a bare
// KWCache::findValue of the same prebuilt keys (goal: within 2x), both over
// 64 glyphs asked in a random order. And the cold cost of one glyph: its
// skeleton and its bevelled meshes, for the letters of DejaVu Sans.

#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSkeletonBisector.h>
#include <Vantrix/VxStraightExtrusion.h>
#include <Vantrix/VxTextExtrusion.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWNoLock.h>
#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kGlyphs = 64;
constexpr std::size_t kOrder = 4096; // a power of two, cycled

const KWString kFont = "DejaVuSans";

VxExtrusionParameters parameters()
{
    VxExtrusionParameters p;
    p.profile.build(1, 0, 1, 0, kVxExtrusionBevel, kVxExtrusionSquare, 10, 0);
    return p;
}

struct Data {
    std::vector<std::uint16_t> glyphs;
    std::vector<int> order;
};

const Data& data()
{
    static const Data d = [] {
        Data out;
        const std::shared_ptr<TSFontData> font = TSTypesetter::glyphFontData(kFont);
        const char32_t first = U'!';
        for (int i = 0; i < kGlyphs; ++i)
            out.glyphs.push_back(font ? font->glyphForCharacter(first + static_cast<char32_t>(i)) : 0);
        std::mt19937 rng(20261220);
        std::uniform_int_distribution<int> pick(0, kGlyphs - 1);
        for (std::size_t i = 0; i < kOrder; ++i)
            out.order.push_back(pick(rng));
        return out;
    }();
    return d;
}

void BM_CacheHitThroughExtrudeText(benchmark::State& state)
{
    const Data& d = data();
    const VxExtrusionParameters p = parameters();
    for (std::uint16_t g : d.glyphs)
        vxExtrudeText(kFont, 72, g, p); // warm
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vxExtrudeText(kFont, 72, d.glyphs[d.order[i]], p));
        i = (i + 1) & (kOrder - 1);
    }
}
BENCHMARK(BM_CacheHitThroughExtrudeText);

void BM_BareKWCacheFind(benchmark::State& state)
{
    const Data& d = data();
    const VxExtrusionParameters p = parameters();
    KWCache<VxTextMeshKey, KWPtr<VxSceneObject>, KWNoLock> cache(KWCache<VxTextMeshKey, KWPtr<VxSceneObject>,
                                                                         KWNoLock>::kNoLimit,
                                                                 100, true);
    std::vector<VxTextMeshKey> keys;
    for (std::uint16_t g : d.glyphs) {
        keys.push_back(VxTextMeshKey{kFont, g, std::make_shared<const VxExtrusionParameters>(p), 72});
        cache.addValue(keys.back(), KWPtr<VxSceneObject>(new VxGroup()), 0);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        bool found = false;
        benchmark::DoNotOptimize(cache.findValue(keys[static_cast<std::size_t>(d.order[i])], found));
        i = (i + 1) & (kOrder - 1);
    }
}
BENCHMARK(BM_BareKWCacheFind);

// One glyph from nothing: outline, skeleton, meshes (no cache).
void BM_ColdExtrusionPerGlyph(benchmark::State& state)
{
    const std::shared_ptr<TSFontData> font = TSTypesetter::glyphFontData(kFont);
    std::vector<std::uint16_t> letters;
    for (char32_t c = U'A'; c <= U'Z'; ++c)
        letters.push_back(font ? font->glyphForCharacter(c) : 0);
    const VxExtrusionParameters p = parameters();
    std::size_t i = 0;
    for (auto _ : state) {
        const KWPtr<VxSkeletonValue> skeleton(new VxSkeletonValue(vxMakeSkeletonForGlyph(kFont, letters[i], kVxCornerNone)));
        VxGroup group;
        vxDoStraightExtrude(skeleton->shoeSet, &group, p);
        benchmark::DoNotOptimize(group.numChildren());
        i = (i + 1) % letters.size();
    }
}
BENCHMARK(BM_ColdExtrusionPerGlyph)->Unit(benchmark::kMillisecond);

} // namespace
