// The canvas view painter and two of its nodes, each against a bare
// baseline in the same program.
//
// - The painter's graph for a 1080p frame (placement, view mode, canvas,
//    gamut clip, display conversion, dither) rendered on GL and read back,
//    against rendering the bare frame node the same way. Goal: within 1.3×.
// - The processor paths of the canvas and the repeat-wrap nodes over a
//    1080p float picture on the processor renderer, against a bare loop
//    with the same arithmetic over the same pixels. Goal: within 1.5×.
//
// Inputs: random pixels (a fixed seed), so nothing is constant across the
// frame; the wrap reads a 97 x 89 tile of them repeated.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/Nodes/NbcCanvas.h>
#include <Talvex/RenderEngine/Nodes/NbcWrapRepeat.h>
#include <Talvex/RenderEngine/QVNimbrelViewPainter.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Each node or graph under test is paired with a baseline that writes a picture of the same size,
// so their times compare directly. The two GL benchmarks share one Painter, which holds the
// context, the document, the stub viewer and the painter; the four processor ones share one
// Picture of float pixels. Both fixtures are built on first use, before the timed loop of the
// benchmark that asks first, and live until the program ends. A pair stays comparable only while
// its constants and parameters agree.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Stands in for the canvas view and answers the painter with fixed values: a full-size frame at
// the origin, no camera, and no texture, so the bitmap is the only picture on offer. The document
// is borrowed and must outlive the viewer.
struct Viewer : QVViewPainterViewer {
    QVDocument* document = nullptr;
    QVViewerState state;
    std::shared_ptr<KWBitmap> frame;
    QVDocument* getDocument() const override { return document; }
    // The interface wants a writable state from a const method. The cast is well defined here
    // because the one Viewer in use is not itself a const object.
    QVViewerState* getViewerState() const override { return const_cast<QVViewerState*>(&state); }
    KWColorSpaceHandle windowColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    std::shared_ptr<RSTexture> getRenderTexture() const override { return {}; }
    std::shared_ptr<KWBitmap> getRenderBitmap() const override { return frame; }
    KWRect<int> roi() const override { return {0, 0, kWidth, kHeight}; }
    KWRect<double> getPixelBounds() const override { return {0, 0, kWidth, kHeight}; }
    bool isExposeEnabled() const override { return false; }
    KWQuat<double> getHMDDefaultRotation() const override { return KWQuat<double>(0, 0, 0, 0); }
    KWQuat<double> getCurrentHMDRotation() const override { return KWQuat<double>(0, 0, 0, 0); }
    const VxCamera* getCamera() const override { return nullptr; }
    KWRect<double> getViewGate() const override { return {0, 0, kWidth, kHeight}; }
    KWRect<double> renderGate() const override { return {0, 0, kWidth, kHeight}; }
    KWRect<int> renderBounds() const override { return {0, 0, kWidth, kHeight}; }
    KWMatrix44Tmpl<double> renderPixelTransform() const override { return {}; }
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const override { out = KWMatrix44Tmpl<double>(); }
    bool fullView() const override { return false; }
};

// Fills the bytes at random, then cuts each colour down to its pixel's fourth byte: (200, 90, 255,
// 120) becomes (120, 90, 120, 120). The fixed seed gives the same frame on every run.
std::shared_ptr<KWBitmap> randomFrame()
{
    auto frame = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    std::mt19937 random(7);
    auto* bytes = static_cast<unsigned char*>(frame->getData());
    for (std::size_t i = 0; i < frame->getSize(); ++i)
        bytes[i] = static_cast<unsigned char>(random());
    // Premultiplied: no colour above its alpha.
    for (std::size_t i = 0; i + 3 < frame->getSize(); i += 4)
        for (int k = 0; k < 3; ++k)
            bytes[i + k] = std::min(bytes[i + k], bytes[i + 3]);
    return frame;
}

// Members are destroyed in reverse order, so the painter goes before the viewer it points to, then
// the document, and the context last. The viewer keeps the address of this object's document, so a
// Painter must not be copied or moved.
struct Painter {
    Rasterine::ContextPtr context = Rasterine::makeSharedContext();
    QVDocument document{false};
    Viewer viewer;
    std::unique_ptr<QVNimbrelViewPainter> painter;
    Painter()
    {
        // The context becomes current on the thread that first calls painter(). With no context,
        // construction carries on without one.
        if (context)
            context->makeCurrent();
        // Document and frame are set before the painter receives the viewer's address, so it finds
        // both from its first question on.
        viewer.document = &document;
        viewer.frame = randomFrame();
        painter = std::make_unique<QVNimbrelViewPainter>(&viewer);
    }
};

Painter& painter()
{
    static Painter p;
    return p;
}

/// What the last render drew: its pages, those drawn by programs and those
/// drawn on the tile path and uploaded.
void countPages(benchmark::State& state, NBGLRenderer& renderer)
{
    // These are figures of the final iteration, not sums. They are read after the timed loop, and
    // each iteration renders the same content. A tilePathPages above zero means that the measured
    // time includes pages not drawn by programs.
    const NBGLRenderer::Stats stats = renderer.GetLastStats();
    state.counters["pages"] = stats.pages;
    state.counters["programPages"] = stats.programPages;
    state.counters["tilePathPages"] = stats.tilePathPages;
}

void BM_PainterGraphOf1080pFrame(benchmark::State& state)
{
    Painter& p = painter();
    for (auto _ : state) {
        // The graph is built anew in each iteration, so its construction is timed along with the
        // render and the read-back.
        NBRef<NBNode> graph = p.painter->buildGraph();
        auto out = RSNimbrel::renderNodeToBitmap(p.painter->renderer(), graph.get(), NBRectMake4i(0, 0, kWidth, kHeight),
                                                 KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), 8);
        benchmark::DoNotOptimize(out.get());
    }
    countPages(state, *p.painter->renderer());
}
BENCHMARK(BM_PainterGraphOf1080pFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareFrameNodeOf1080pFrame(benchmark::State& state)
{
    Painter& p = painter();
    for (auto _ : state) {
        // The node is created inside the loop to match the graph build of the painter's benchmark.
        // Frame, renderer, rectangle, output format and colour space are the same in both, which
        // leaves the painter's added nodes as the difference.
        NBRef<NBNode> node = RSNimbrel::createBitmapNode(p.viewer.frame, KWVector2<int>{0, 0}, true);
        auto out = RSNimbrel::renderNodeToBitmap(p.painter->renderer(), node.get(), NBRectMake4i(0, 0, kWidth, kHeight),
                                                 KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), 8);
        benchmark::DoNotOptimize(out.get());
    }    countPages(state, *p.painter->renderer());
}
BENCHMARK(BM_BareFrameNodeOf1080pFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- The processor paths ----------------------------------------------------------------------------

struct Picture {
    // The order of declaration matters: out takes its length from in, so in must be constructed
    // first. Both hold rows of kWidth pixels without padding.
    std::vector<NBVec4f> in, out;
    NBRect rect = NBRectMake4i(0, 0, kWidth, kHeight);
    Picture() : in(static_cast<std::size_t>(kWidth) * kHeight), out(in.size())
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (NBVec4f& v : in) {
            // Alpha is drawn first because the colours are multiplied by it: alpha 0.5 and a draw
            // of 0.8 store 0.4, so no colour exceeds its alpha.
            v.w = unit(random);
            v.x = unit(random) * v.w, v.y = unit(random) * v.w, v.z = unit(random) * v.w;
        }
    }
    NBRef<NBNode> source(NBRect r)
    {
        // The row stride is that of the full picture even when r is smaller, so a 97 x 89
        // rectangle reads the first 97 pixels of each of the first 89 rows. A rectangle larger
        // than the picture would run past the end of the buffer.
        NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(in.data(), sizeof(NBVec4f) * kWidth, r, kNBFormatRGBAFloat);
        return NBRef<NBNode>(new NBBitmapLoader(b.get()));
    }
    void render(NBRenderer* renderer, NBNode* node)
    {
        NBRendererOutput o;
        o.node = node;
        o.rect = rect;
        o.format = kNBFormatRGBAFloat;
        o.location = kNBBufferMainMemory;
        // The output bitmap is laid over out, the same buffer that the bare loops fill, so each
        // benchmark overwrites the result of the one before.
        o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * kWidth, rect, kNBFormatRGBAFloat);
        renderer->RenderNode(o);
    }
};

Picture& picture()
{
    static Picture p;
    return p;
}

void BM_CanvasNodeOnTheProcessor(benchmark::State& state)
{
    Picture& p = picture();
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> node = NBMakeRef<NbcCanvas>();
    // Parameters 0 to 6 carry the same values as c0, c1, out, size, the four edges, e and o in
    // BM_CanvasBareLoop; change them together. Parameter 4 holds edges, not a size: left 100, top
    // 50, right 1820, bottom 1030.
    node->SetParameter(0, 1, 1, 1, 1);
    node->SetParameter(1, 0.75f, 0.75f, 0.75f, 1);
    node->SetParameter(2, 0.1f, 0.3f, 0.5f, 0.25f);
    node->SetParameter(3, 16, 0, 0, 0);
    node->SetParameter(4, 100, 50, kWidth - 100, kHeight - 50);
    node->SetParameter(5, 1, 0, 0, 0);
    node->SetParameter(6, 0.5f, 0, 0, 0);
    node->SetInput(0, p.source(p.rect).get());
    for (auto _ : state) {
        p.render(renderer.get(), node.get());
        benchmark::DoNotOptimize(p.out.data());
    }
}
BENCHMARK(BM_CanvasNodeOnTheProcessor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The canvas's arithmetic written out over the same pixels.
void BM_CanvasBareLoop(benchmark::State& state)
{
    Picture& p = picture();
    const NBVec4f c0{1, 1, 1, 1}, c1{0.75f, 0.75f, 0.75f, 1}, out{0.1f, 0.3f, 0.5f, 0.25f};
    const float size = 16, rx0 = 100, ry0 = 50, rx1 = kWidth - 100, ry1 = kHeight - 50, e = 1, o = 0.5f;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                const NBVec4f a = p.in[i];
                // Distances are taken from the pixel's centre, hence the half.
                const float px = x + 0.5f, py = y + 0.5f;
                // Position within a 16-pixel cell, from 0 up to 1. Taking the floor keeps it in
                // range left of the canvas too: px 0.5 gives -6.21875 - (-7) = 0.78125, where
                // truncation would give a negative fraction.
                const float fx = (px - rx0) / size - std::floor((px - rx0) / size);
                const float fy = (py - ry0) / size - std::floor((py - ry0) / size);
                // Gives 1 when both fractions lie in the same half of the cell and 0 otherwise, so
                // squares are 8 pixels wide and the one at the canvas's top left corner takes c1.
                const float half = ((fx < 0.5f ? 1.0f : -1.0f) * (fy < 0.5f ? 1.0f : -1.0f) + 1.0f) * 0.5f;
                const float ia = 1.0f - a.w;
                // The premultiplied pixel over the chequer: colour 0.25 at alpha 0.5 over 0.75
                // gives 0.25 + 0.75 * 0.5 = 0.625.
                const NBVec4f in{a.x + (c0.x + half * (c1.x - c0.x)) * ia, a.y + (c0.y + half * (c1.y - c0.y)) * ia,
                                 a.z + (c0.z + half * (c1.z - c0.z)) * ia, a.w + (c0.w + half * (c1.w - c0.w)) * ia};
                // Outside the canvas the picture is faded first, alpha included, then laid over
                // the outside colour taken as opaque, and last mixed a quarter of the way towards
                // that colour. A value of 0.6 against 0.1 ends at 0.475.
                const NBVec4f dim{a.x * o, a.y * o, a.z * o, a.w * o};
                const float da = 1.0f - dim.w;
                const NBVec4f o1{dim.x + out.x * da, dim.y + out.y * da, dim.z + out.z * da, dim.w + da};
                const NBVec4f os{o1.x + out.w * (out.x - o1.x), o1.y + out.w * (out.y - o1.y),
                                 o1.z + out.w * (out.z - o1.z), o1.w + out.w * (1.0f - o1.w)};
                // Distance to the nearest edge, positive inside the canvas and negative outside.
                const float d = std::fmin(std::fmin(px - rx0, rx1 - px), std::fmin(py - ry0, ry1 - py));
                // Share of the outside colour. Centre 100.5 has d = 0.5 and gets 0; centre 99.5
                // has d = -0.5 and gets 1. With whole-number edges no pixel falls between; an edge
                // at 100.5 would give that first pixel 0.5.
                const float w = std::clamp(0.5f - d, 0.0f, 1.0f) * e;
                p.out[i] = NBVec4f{in.x + w * (os.x - in.x), in.y + w * (os.y - in.y), in.z + w * (os.z - in.z),
                                   in.w + w * (os.w - in.w)};
            }
        benchmark::DoNotOptimize(p.out.data());
    }
}
BENCHMARK(BM_CanvasBareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Neither side divides the frame: 1920 is 19 tiles and 77 pixels, 1080 is 12 tiles and 12 rows, so
// the last repeats are cut short.
constexpr int kTileWidth = 97;
constexpr int kTileHeight = 89;

void BM_RepeatWrapOnTheProcessor(benchmark::State& state)
{
    Picture& p = picture();
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> node = NBMakeRef<NbcWrapRepeat>();
    // The plain plane: forward and inverse matrices the identity.
    node->SetParameter(0, 0, 0, kTileWidth, kTileHeight);
    // Four parameters per matrix: 1 to 4, then 5 to 8. The bare loop applies no matrix at all, so
    // the two benchmarks match only while both stay the identity.
    node->SetParameter(1, 1, 0, 0, 0);
    node->SetParameter(2, 0, 1, 0, 0);
    node->SetParameter(3, 0, 0, 1, 0);
    node->SetParameter(4, 0, 0, 0, 1);
    node->SetParameter(5, 1, 0, 0, 0);
    node->SetParameter(6, 0, 1, 0, 0);
    node->SetParameter(7, 0, 0, 1, 0);
    node->SetParameter(8, 0, 0, 0, 1);
    node->SetInput(0, p.source(NBRectMake4i(0, 0, kTileWidth, kTileHeight)).get());
    for (auto _ : state) {
        p.render(renderer.get(), node.get());
        benchmark::DoNotOptimize(p.out.data());
    }
}
BENCHMARK(BM_RepeatWrapOnTheProcessor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The repeat's fold and a bilinear read written out.
void BM_RepeatWrapBareLoop(benchmark::State& state)
{
    Picture& p = picture();
    // Reads the tile with the full picture's row stride, as source() does. Neighbours beyond the
    // tile repeat its edge pixel instead of wrapping round: column 97 reads column 96.
    auto at = [&](int x, int y) -> const NBVec4f& {
        x = std::clamp(x, 0, kTileWidth - 1);
        y = std::clamp(y, 0, kTileHeight - 1);
        return p.in[static_cast<std::size_t>(y) * kWidth + x];
    };
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const float v0 = y + 0.5f;
            // Folds the row into the tile, then steps back from pixel centre to index: y = 100
            // gives 100.5 - 89 - 0.5 = 11.
            const float v = v0 - kTileHeight * std::floor(v0 / kTileHeight) - 0.5f;
            const int y0 = static_cast<int>(std::floor(v));
            const float ty = v - y0;
            for (int x = 0; x < kWidth; ++x) {
                const float u0 = x + 0.5f;
                // The same fold across: x = 200 gives 200.5 - 194 - 0.5 = 6. At this one-to-one
                // scale the result is a whole number, so tx and ty are 0, yet all four reads and
                // the mixing are still written out as a bilinear read needs them.
                const float u = u0 - kTileWidth * std::floor(u0 / kTileWidth) - 0.5f;
                const int x0 = static_cast<int>(std::floor(u));
                const float tx = u - x0;
                const NBVec4f &a = at(x0, y0), &b = at(x0 + 1, y0), &c = at(x0, y0 + 1), &d = at(x0 + 1, y0 + 1);
                auto mix = [&](float pa, float pb, float pc, float pd) {
                    const float top = pa + tx * (pb - pa), bottom = pc + tx * (pd - pc);
                    return top + ty * (bottom - top);
                };
                p.out[static_cast<std::size_t>(y) * kWidth + x] =
                    NBVec4f{mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z),
                            mix(a.w, b.w, c.w, d.w)};
            }
        }
        // Placed once per frame, outside the pixel loops, so it keeps the stores alive without
        // hindering the optimisation of the loops themselves.
        benchmark::DoNotOptimize(p.out.data());
    }
}
BENCHMARK(BM_RepeatWrapBareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
