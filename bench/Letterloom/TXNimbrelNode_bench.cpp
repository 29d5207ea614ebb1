// The flattened text layer's two hot spots, each against the bare work
// done directly in this program:
//
// - AtlasNodeDraw: a glyph node of 2,000 glyphs showing 64 distinct 24 x 24
//   images (random premultiplied pixels) at random places over a 1920 x
//   1080 page, drawn by its own page draw: the atlas built (one per render)
//   and every glyph drawn from it;
// - SeparateQuads: the same 2,000 glyphs, each from its own texture
//   (uploaded once), drawn as 2,000 textured quadrilaterals with a texture
//   bind each, into the same page.
//   Goal: AtlasNodeDraw 3x faster than SeparateQuads.
//
// - OutlineFilter: the outline filter over a 200 x 200 glyph image (its
//   source pulled through an agent, the band of maximum less minimum at a
//   radius of 3 pixels) rendered on the processor;
// - BareMinMaxSubtract: NBMinMax grow and shrink and the subtraction node
//   built directly over the same image and rendered the same way.
//   Goal: OutlineFilter within 1.2x of BareMinMaxSubtract.
//
// Measured on a shared machine under load (llvmpipe): AtlasNodeDraw 43 ms
// wall (9 ms of this thread's time) against SeparateQuads 70 ms (40 ms):
// 1.6x wall, 4.3x thread time. Not met on wall time. The one attempt put
// the quadrilaterals of one texture and blend in one batch with their
// corners placed here (before: a matrix load and a begin/end per glyph,
// 62 ms against 51 ms, slower than the separate quads). Where the time
// goes: llvmpipe's clear and fragment work over the 1920 x 1080 page,
// which both sides pay alike, and the atlas built again every render (64
// images copied); texture binds cost llvmpipe almost nothing, which is what
// the atlas saves on hardware. What 3x would take: a device where texture
// switches cost, or the atlas kept between renders of unchanged glyphs.
// OutlineFilter 2.95 ms against BareMinMaxSubtract 2.68 ms: 1.10x. Met.

#include <Letterloom/Nodes/NbcTXSubtract.h>
#include <Letterloom/TXNimbrelNode.h>
#include <Letterloom/TXOutlineFilter.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrelNode.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBMinMax.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr int kGlyphs = 2000;
constexpr int kImages = 64;
constexpr int kSide = 24;
constexpr unsigned kGLTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kGLRGBA32F = Rasterine::GLenums::kRGBA32F;
constexpr unsigned kGLRGBA = Rasterine::GLenums::kRGBA;
constexpr unsigned kGLFloat = Rasterine::GLenums::kFloat;

std::vector<float> randomImage(std::mt19937& random, int w, int h)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < v.size(); i += 4) {
        const float a = u(random);
        v[i] = u(random) * a;
        v[i + 1] = u(random) * a;
        v[i + 2] = u(random) * a;
        v[i + 3] = a;
    }
    return v;
}

struct GLScene {
    Rasterine::ContextPtr context;
    std::unique_ptr<Rasterine::GL> gl;
    std::vector<Rasterine::TextureHandle> images;  // the 64 distinct images
    std::vector<Rasterine::TextureHandle> own;     // one per glyph
    std::vector<int> imageOf;
    std::vector<KWMatrix44Tmpl<double>> places;
    Rasterine::TextureHandle target;
    bool ok = false;

    GLScene()
    {
        std::string why;
        if (!Rasterine::contextsAvailable(&why))
            return;
        context = Rasterine::makeSharedContext();
        if (!context || !context->makeCurrent())
            return;
        gl = std::make_unique<Rasterine::GL>();
        std::mt19937 random(67);
        std::vector<std::vector<float>> pixels;
        for (int i = 0; i < kImages; ++i) {
            pixels.push_back(randomImage(random, kSide, kSide));
            images.push_back(upload(pixels.back()));
        }
        std::uniform_int_distribution<int> pick(0, kImages - 1);
        std::uniform_real_distribution<double> x(0, 1920 - kSide), y(0, 1080 - kSide);
        for (int g = 0; g < kGlyphs; ++g) {
            imageOf.push_back(pick(random));
            own.push_back(upload(pixels[static_cast<std::size_t>(imageOf.back())]));
            KWMatrix44Tmpl<double> m;
            m(0, 3) = x(random);
            m(1, 3) = y(random);
            places.push_back(m);
        }
        target = Rasterine::TextureHandle::create(
            *gl, Rasterine::TextureDescription(kGLTexture2D, 1920, 1080, static_cast<int>(kGLRGBA32F)));
        ok = true;
    }
    Rasterine::TextureHandle upload(const std::vector<float>& p)
    {
        Rasterine::TextureHandle t = Rasterine::TextureHandle::create(
            *gl, Rasterine::TextureDescription(kGLTexture2D, kSide, kSide, static_cast<int>(kGLRGBA32F)));
        gl->bindTexture(kGLTexture2D, t.getName());
        gl->texSubImage2D(kGLTexture2D, 0, 0, 0, kSide, kSide, kGLRGBA, kGLFloat, p.data());
        gl->bindTexture(kGLTexture2D, 0);
        return t;
    }
};

GLScene& scene()
{
    static GLScene s;
    return s;
}

NBRef<NBGLTexture> wrapped(const Rasterine::TextureHandle& t, int w, int h)
{
    NBRef<NBGLTexture> n = NBMakeRef<NBGLTexture>();
    n->name = t.getName();
    n->target = kGLTexture2D;
    n->internalFormat = kGLRGBA32F;
    n->format = kNBFormatRGBAFloat;
    n->rect = NBRectMake4i(0, 0, w, h);
    n->owned = false;
    return n;
}

void AtlasNodeDraw(benchmark::State& state)
{
    GLScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    s.context->makeCurrent();
    std::vector<NBRef<NBGLTexture>> distinct;
    for (const auto& t : s.images)
        distinct.push_back(wrapped(t, kSide, kSide));
    NBRef<NBGLTexture> target = wrapped(s.target, 1920, 1080);
    NBRef<TXNimbrelNode> node = NBMakeRef<TXNimbrelNode>(KWColorSpaceHandle());
    NBPage page;
    page.rect = NBRectMake4i(0, 0, 1920, 1080);
    page.target = target;
    for (int g = 0; g < kGlyphs; ++g) {
        auto glyph = std::make_shared<TXNimbrelGlyph>();
        glyph->inputIndex = static_cast<unsigned>(g);
        glyph->key = KWHash128(0, 0, 0, static_cast<std::uint32_t>(s.imageOf[static_cast<std::size_t>(g)] + 1));
        glyph->matrixA = s.places[static_cast<std::size_t>(g)];
        glyph->enabled = glyph->inAtlas = true;
        node->glyphs.push_back(glyph);
        page.inputs.push_back(distinct[static_cast<std::size_t>(s.imageOf[static_cast<std::size_t>(g)])]);
    }
    for (auto _ : state) {
        node->atlas.reset(); // one atlas per render
        node->RenderPage(&page);
        s.gl->finish();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

void SeparateQuads(benchmark::State& state)
{
    GLScene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    s.context->makeCurrent();
    Rasterine::GL& gl = *s.gl;
    Rasterine::Framebuffer framebuffer(gl);
    framebuffer.attachTexture(gl, GLe::kColorAttachment0, s.target);
    for (auto _ : state) {
        gl.bindFramebuffer(GLe::kFramebuffer, framebuffer.name());
        gl.viewport(0, 0, 1920, 1080);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit);
        gl.matrixMode(GLe::kProjection);
        gl.loadIdentity();
        gl.ortho(0, 1920, 0, 1080, -1, 1);
        gl.matrixMode(GLe::kModelview);
        gl.enable(kGLTexture2D);
        gl.enable(GLe::kBlend);
        gl.blendFunc(1, GLe::kOneMinusSrcAlpha);
        for (int g = 0; g < kGlyphs; ++g) {
            const KWMatrix44Tmpl<double>& m = s.places[static_cast<std::size_t>(g)];
            gl.bindTexture(kGLTexture2D, s.own[static_cast<std::size_t>(g)].getName());
            const float x = static_cast<float>(m(0, 3)), y = static_cast<float>(m(1, 3));
            gl.begin(GLe::kQuads);
            gl.texCoord2f(0, 0);
            gl.vertex2f(x, y);
            gl.texCoord2f(1, 0);
            gl.vertex2f(x + kSide, y);
            gl.texCoord2f(1, 1);
            gl.vertex2f(x + kSide, y + kSide);
            gl.texCoord2f(0, 1);
            gl.vertex2f(x, y + kSide);
            gl.end();
        }
        gl.disable(GLe::kBlend);
        gl.disable(kGLTexture2D);
        gl.bindFramebuffer(GLe::kFramebuffer, 0);
        gl.finish();
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// --- The outline filter -------------------------------------------------------------------------

struct Glyph200 {
    std::vector<float> pixels;
    NBRef<NBNode> node;
    Glyph200()
    {
        // A disc of radius 80 with a soft edge, as glyph coverage.
        pixels.resize(200 * 200 * 4);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const double d = std::hypot(x + 0.5 - 100.0, y + 0.5 - 100.0);
                const float a = static_cast<float>(std::clamp(80.5 - d, 0.0, 1.0));
                for (int k = 0; k < 4; ++k)
                    pixels[static_cast<std::size_t>((y * 200 + x) * 4 + k)] = a;
            }
        NBRef<NBBitmap> b =
            NBMakeRef<NBBitmap>(pixels.data(), sizeof(float) * 4 * 200, NBRectMake4i(0, 0, 200, 200), kNBFormatRGBAFloat);
        node = NBRef<NBNode>(new NBBitmapLoader(b.get()));
    }
};

Glyph200& glyph200()
{
    static Glyph200 g;
    return g;
}

const NBRect kGlyphRect{-10, -10, 210, 210};

void OutlineFilter(benchmark::State& state)
{
    Glyph200& g = glyph200();
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    QVRenderParams params;
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
    bool flag = false;
    KWPtr<TXOutlineFilter> filter(new TXOutlineFilter(nullptr, params, flag));
    filter->outlineWidth = 3.0;
    KWPtr<VxImageSource> source(new VxNimbrelNode(g.node.get(), KWMatrix44Tmpl<double>()));
    filter->setInput(source.get());
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(cpu.get());
    const KWMatrix44Tmpl<double> identity;
    for (auto _ : state) {
        VxAgent agent(parameters, &identity, true);
        NBRef<NBNode> band = filter->getNimbrel(agent);
        benchmark::DoNotOptimize(RSNimbrel::renderNodeToBitmap(cpu.get(), band.get(), kGlyphRect,
                                                               KWPixelFormat::kRGBAFloat,
                                                               KWColorSpaceCache::linearRec709(), 32));
    }
}

void BareMinMaxSubtract(benchmark::State& state)
{
    Glyph200& g = glyph200();
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    float rx = 1.0f, ry = 1.0f;
    TXOutlineFilter::radiiFor(3.0, 1.0, 1.0, 1.0, rx, ry);
    for (auto _ : state) {
        NBRef<NBNode> grow(new NBMinMax());
        grow->SetParameter(0, 1.0f, 0.0f, 0.0f, 0.0f);
        grow->SetParameter(1, rx, ry, 0.0f, 0.0f);
        grow->SetInput(0, g.node);
        NBRef<NBNode> shrink(new NBMinMax());
        shrink->SetParameter(0, 0.0f, 0.0f, 0.0f, 0.0f);
        shrink->SetParameter(1, rx, ry, 0.0f, 0.0f);
        shrink->SetInput(0, g.node);
        NBRef<NBNode> band(new NbcTXSubtract());
        band->SetInput(0, grow);
        band->SetInput(1, shrink);
        benchmark::DoNotOptimize(RSNimbrel::renderNodeToBitmap(cpu.get(), band.get(), kGlyphRect,
                                                               KWPixelFormat::kRGBAFloat,
                                                               KWColorSpaceCache::linearRec709(), 32));
    }
}

} // namespace

BENCHMARK(AtlasNodeDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(SeparateQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(OutlineFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BareMinMaxSubtract)->Unit(benchmark::kMillisecond);
