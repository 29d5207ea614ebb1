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
// The whole frame, the layer's glyphs in one glyph plane (the default):
// - FramePulledAndBlendedOnGL: the plane's source pulled (every glyph pulled
//   into one NBGLMultiBlend) and the 1920 x 1080 frame rendered on GL;
// - BareMultiBlendOnGL: the same glyph nodes, already made from the cached
//   images, in one NBGLMultiBlend rendered on GL.
// Goal: FramePulledAndBlendedOnGL within 1.5x of BareMultiBlendOnGL.
// Measured on a shared machine under load (llvmpipe): 943 ms against 721 ms
// wall, 1.31x (306 ms against 273 ms of this thread's time, 1.12x). Met.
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
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <paramlink/QVChannel.h>
#include <pictora/RSNimbrel.h>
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

// The frame's layer with one source per glyph (its glyphs facing the
// camera) or one per glyph plane (the default).
Frame makeFrame(bool perGlyph)
{
    static const bool registered = [] {
        Engine::get("text-render-bench");
        TXRegisterTextFramework(QVFactories::getInstance());
        return true;
    }();
    (void)registered;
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
    if (perGlyph)
        if (auto* faceCamera = dynamic_cast<QVChannel*>(
                f.layer->getObjectFolder().getDescendant(TXTextLayout::kFaceCameraID)))
            faceCamera->setValue(kCMTimeZero, 1.0);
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
}

Frame& frame()
{
    static Frame made = makeFrame(true);
    return made;
}

Frame& planeFrame()
{
    static Frame made = makeFrame(false);
    return made;
}

const NBRect kFrameRect{0, 0, 1920, 1080};

// The whole 1080p frame of the layer's glyph plane, pulled (the plane's
// source pulls every glyph's source into one multi-layer blend) and rendered
// on GL.
void FramePulledAndBlendedOnGL(benchmark::State& state)
{
    Frame& f = planeFrame();
    NBRef<NBRenderer> gl = RSNimbrel::Instance().acquireRenderer(false);
    if (f.pulls.size() != 1 || !gl) {
        state.SkipWithError("no single glyph plane, or no GL renderer");
        return;
    }
    VxRenderParameters parameters;
    auto once = [&] {
        VxAgent agent(parameters, &f.pulls[0].placement, true);
        NBRef<NBNode> blend = f.pulls[0].source->getNimbrel(agent);
        return RSNimbrel::renderNodeToBitmap(gl.get(), blend.get(), kFrameRect, KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::linearRec709(), 8);
    };
    once(); // warm the caches
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// The same cached glyph images, already made into nodes, in one multi-layer
// blend rendered on GL.
void BareMultiBlendOnGL(benchmark::State& state)
{
    Frame& f = planeFrame();
    NBRef<NBRenderer> gl = RSNimbrel::Instance().acquireRenderer(false);
    if (f.pulls.size() != 1 || !gl) {
        state.SkipWithError("no single glyph plane, or no GL renderer");
        return;
    }
    VxRenderParameters parameters;
    VxAgent agent(parameters, &f.pulls[0].placement, true);
    NBRef<NBNode> pulled = f.pulls[0].source->getNimbrel(agent);
    auto* made = dynamic_cast<NBGLMultiBlend*>(pulled.get());
    if (!made) {
        state.SkipWithError("the plane's source gave no multi-layer blend");
        return;
    }
    std::vector<NBRef<NBNode>> glyphs;
    for (int i = 0; i < made->GetNumInputs(); ++i)
        glyphs.emplace_back(made->GetInput(i));
    auto once = [&] {
        NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            blend->set(static_cast<int>(i), glyphs[i], kNBBlendOver, 1.0f, 0);
        return RSNimbrel::renderNodeToBitmap(gl.get(), blend.get(), kFrameRect, KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::linearRec709(), 8);
    };
    once();
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs.size()));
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
BENCHMARK(FramePulledAndBlendedOnGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BareMultiBlendOnGL)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
