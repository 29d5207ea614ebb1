// Pulling the glyph sources of a text layer of 500 glyphs (DejaVu Sans at
// 24 points, random letters over a 1080p frame) from warm caches, against
// making the same glyph nodes from the same cached glyph images directly in
// this program:
// - GlyphSourcePulls: every glyph source of one build pulled through an agent
//   under its place in the frame: the attribute's look (face, size, colour,
//   opacity channels), the cache key and look-up, the node;
// - BareNodesFromCachedImages: the 500 cached images, already in hand, made
//   into the same premultiplied nodes.
// Goal: GlyphSourcePulls within 1.5x of BareNodesFromCachedImages.
//
// Measured on a shared machine under load: 1.23 ms against 0.52 ms, 2.4x
// (the one attempt took out a copy of every cached image per pull; the
// figure moved within the machine's noise). Not met. Where the time goes:
// per pull, the face's font data looked up by name under the shaper's lock,
// a handful of channel look-ups by identifier with their casts (face folder,
// colour, opacity, blur, fill type), the colour converted into the working
// space, and the cache key's hash of the face's file name. What 1.5x would
// take: the look of each glyph attribute resolved once per build (font data,
// colour, opacity) and handed to its source, and the key hashed once.

#include "ProjectBenchKit.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXGlyphImageCache.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBNode.h>
#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace projectbench;

constexpr int kGlyphs = 500;

struct Pull {
    KWPtr<VxImageSource> source;
    KWMatrix44Tmpl<double> placement;
};

struct Frame {
    std::unique_ptr<TXTextLayout> layer;
    std::vector<Pull> pulls;
    std::vector<std::shared_ptr<const TSGlyphImage>> images;
};

Frame& frame()
{
    static Frame made = [] {
        Engine::get("text-render-bench");
        TXRegisterTextFramework(QVFactories::getInstance());
        std::mt19937 random(61);
        const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        std::u16string text;
        for (int i = 0; i < kGlyphs; ++i) {
            text += alphabet[letter(random)];
            if (i % 80 == 79)
                text += u'\n';
        }
        Frame f;
        f.layer.reset(TXTextLayout::create(KWString("Text"), 0));
        f.layer->setString(KWString(text), false);
        f.layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        f.layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        f.layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        f.layer->getStyleList().front()->setSize(24.0);
        KWPtr<VxGroup> root(new VxGroup());
        VxGraphBuilder builder(root, VxAASettings());
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        QVRenderGraphState state;
        state.graphBuilder = &builder;
        f.layer->buildRenderGraph(params, builder, state);
        // Placed over a 1080p frame, the text's origin near its upper left.
        KWMatrix44Tmpl<double> frameMatrix;
        frameMatrix[0][3] = 40.25;
        frameMatrix[1][3] = 1040.5;
        std::function<void(VxSceneObject*, const KWMatrix44Tmpl<double>&)> walk =
            [&](VxSceneObject* object, const KWMatrix44Tmpl<double>& above) {
                const KWMatrix44Tmpl<double> m = above * object->transform;
                if (auto* group = dynamic_cast<VxGroup*>(object))
                    for (int i = 0; i < group->numChildren(); ++i)
                        walk(group->child(i).get(), m);
                if (auto* geode = dynamic_cast<VxGeode*>(object))
                    f.pulls.push_back({geode->texture(), m});
            };
        walk(builder.worldRoot().get(), frameMatrix);
        return f;
    }();
    return made;
}

void GlyphSourcePulls(benchmark::State& state)
{
    Frame& f = frame();
    if (f.pulls.size() != static_cast<std::size_t>(kGlyphs)) {
        state.SkipWithError("the layer did not give one source per glyph");
        return;
    }
    VxRenderParameters parameters;
    for (const Pull& p : f.pulls) { // warm the caches
        VxAgent agent(parameters, &p.placement, true);
        benchmark::DoNotOptimize(p.source->getNimbrel(agent));
    }
    for (auto _ : state)
        for (const Pull& p : f.pulls) {
            VxAgent agent(parameters, &p.placement, true);
            benchmark::DoNotOptimize(p.source->getNimbrel(agent));
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.pulls.size()));
}

void BareNodesFromCachedImages(benchmark::State& state)
{
    Frame& f = frame();
    // The same images the pulls draw, fetched once from the cache.
    std::vector<std::shared_ptr<const TSGlyphImage>> images;
    for (const Pull& p : f.pulls) {
        VxRenderParameters parameters;
        VxAgent agent(parameters, &p.placement, true);
        p.source->getNimbrel(agent);
    }
    const std::shared_ptr<TSFontData> font = TSTypesetter::glyphFontData(KWString("DejaVuSans"));
    for (const auto& object : f.layer->getTextObjects()) {
        if (TXTextLayout::isRenderSkippedGlyph(*object))
            continue;
        TSRasterRequest request;
        request.emSize = 24.0;
        images.push_back(std::make_shared<const TSGlyphImage>(font->rasterize(object->glyphID, request)));
    }
    const float white[4] = {1, 1, 1, 1};
    const KWColorSpaceHandle working = KWColorSpaceCache::linearRec709();
    for (auto _ : state)
        for (const auto& image : images)
            benchmark::DoNotOptimize(TXCachedGlyphRender::makeGlyphNode(*image, white, false, working));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * images.size()));
}

BENCHMARK(GlyphSourcePulls)->Unit(benchmark::kMillisecond);
BENCHMARK(BareNodesFromCachedImages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
