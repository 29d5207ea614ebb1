#include <nimbrel/core/NBAbortTest.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBGamma.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBTextureWrap.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include "../NBTestSupport.h"

#include <kernwell/KWInfo.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <cstdint>
#include <cmath>
#include <bit>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace nbcpurenderer_test {

// Counts the pixels it computes and the threads that computed them. The
// first tile waits until a tile of another thread has begun, so a renderer
// that spreads tiles over several workers shows it whatever the timing; one
// that renders them one after another fails after the (generous) wait.
class Counting : public NBNode {
public:
    Counting() { SetDOD(NBRectMake4i(0, 0, 700, 600)); }
    int RenderTile(NBTile* t) override
    {
        {
            std::unique_lock lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (!waited) {
                waited = true;
                EXPECT_TRUE(secondThread.wait_for(lock, std::chrono::seconds(120), [&] { return threads.size() > 1; }))
                    << "no second worker began a tile";
            } else {
                secondThread.notify_all();
            }
        }
        pixels += NBRectArea(t->rect);
        EXPECT_LE(t->rect.Width(), NBCPURenderer::kTileSize);
        EXPECT_LE(t->rect.Height(), NBCPURenderer::kTileSize);
        for (int y = t->rect.y0; y < t->rect.y1; ++y)
            for (int x = t->rect.x0; x < t->rect.x1; ++x)
                t->OutputRow(y)[x - t->rect.x0] = NBVec4f{0.2f, 0.4f, 0.6f, 1.0f};
        return 0;
    }
    std::atomic<long long> pixels{0};
    std::mutex mutex;
    std::condition_variable secondThread;
    bool waited = false;
    std::set<std::thread::id> threads;
};

TEST(NBCPURenderer, SharedNodeRendersOncePerPixelOnSeveralThreads)
{
    NBRef<Counting> src = NBMakeRef<Counting>();
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetInput(0, src); // the same node twice
    blend->SetInput(1, src);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionCores, 3);
    const nbtest::Image out = nbtest::render(blend.get(), NBRectMake4i(0, 0, 700, 600), r.get());
    EXPECT_EQ(src->pixels.load(), 700LL * 600);
    EXPECT_GT(src->threads.size(), 1u);
    EXPECT_NEAR(out.at(5, 5).x, 0.2f, 1e-6f);
    // Kept result memory may be dropped between renders.
    r->Purge();
    const nbtest::Image again = nbtest::render(blend.get(), NBRectMake4i(0, 0, 700, 600), r.get());
    EXPECT_EQ(nbtest::maxError(out, again), 0.0f);
}

// Counts its tiles; the abort test below gives the render up once one is done.
class TileCounter : public NBNode {
public:
    TileCounter() { SetDOD(NBRectMake4i(0, 0, 1024, 1024)); }
    int RenderTile(NBTile* t) override
    {
        ++tiles;
        for (int y = t->rect.y0; y < t->rect.y1; ++y)
            for (int x = t->rect.x0; x < t->rect.x1; ++x)
                t->OutputRow(y)[x - t->rect.x0] = NBVec4f{1, 1, 1, 1};
        return 0;
    }
    static std::atomic<int> tiles;
};
std::atomic<int> TileCounter::tiles{0};

int afterOneTile() { return TileCounter::tiles.load() >= 1 ? 1 : 0; }
int never() { return 0; }

TEST(NBCPURenderer, TheRequestersAbortTestStopsARenderBetweenTiles)
{
    // 16 tiles one after another on one thread: the test answering true
    // once a tile is done stops the render after it (status 1). Outside
    // the scope, and under an inner scope whose test never asks, the same
    // render draws every tile.
    NBRef<TileCounter> node = NBMakeRef<TileCounter>();
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionCores, 1);
    const auto render = [&] {
        TileCounter::tiles = 0;
        NBRendererOutput out;
        out.node = node;
        out.rect = NBRectMake4i(0, 0, 1024, 1024);
        out.format = kNBFormatRGBAFloat;
        out.location = kNBBufferMainMemory;
        return r->RenderNode(out);
    };
    EXPECT_EQ(NBAbortTestScope::current(), nullptr);
    EXPECT_EQ(render(), 0);
    EXPECT_EQ(TileCounter::tiles.load(), 16);
    {
        const NBAbortTestScope scope(&afterOneTile);
        EXPECT_EQ(render(), 1);
        EXPECT_EQ(TileCounter::tiles.load(), 1);
        {
            const NBAbortTestScope inner(&never);
            EXPECT_EQ(render(), 0);
            EXPECT_EQ(TileCounter::tiles.load(), 16);
        }
        EXPECT_EQ(NBAbortTestScope::current(), &afterOneTile) << "the outer scope's test comes back";
    }
    EXPECT_EQ(NBAbortTestScope::current(), nullptr);
    EXPECT_EQ(render(), 0);
    EXPECT_EQ(TileCounter::tiles.load(), 16);
}

TEST(NBCPURenderer, IntermediateFormatRoundsResults)
{
    NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(0.3f, 0.5f, 1.0f / 3.0f, 1.0f);
    NBRef<NBBlur> pass = NBMakeRef<NBBlur>(0.0f, 0.0f);
    pass->SetInput(0, solid);
    const struct {
        NBFormat format;
        float expected;
    } cases[] = {{kNBFormatRGBAFloat, 1.0f / 3.0f}, {kNBFormatRGBA8, 85.0f / 255.0f}, {kNBFormatRGBAHalf, 0.333251953125f}};
    for (auto c : cases) {
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        r->SetOption(kNBOptionIntermediateFormat, c.format);
        const nbtest::Image out = nbtest::render(pass.get(), NBRectMake4i(0, 0, 3, 3), r.get());
        EXPECT_FLOAT_EQ(out.at(1, 1).z, c.expected) << c.format;
    }
}

// Half pages hold each value rounded to the nearest half float, ties to
// even, beyond 65504 the largest; infinities and NaN pass. The reference is
// the rounding written out: 11 significant bits, steps of 2^-24 below 2^-14.
float referenceHalf(float v)
{
    if (!std::isfinite(v))
        return v;
    int e;
    std::frexp(v, &e);
    const float step = std::ldexp(1.0f, std::max(e, -13) - 11);
    return std::clamp(std::nearbyint(v / step) * step, -65504.0f, 65504.0f);
}

TEST(NBCPURenderer, HalfPagesRoundToTheNearestHalf)
{
    const struct {
        float in, out;
    } named[] = {
        {0.0f, 0.0f},
        {-0.0f, -0.0f},
        {1.0f + 0x1p-11f, 1.0f},                    // a tie: to the even neighbour
        {1.0f + 3 * 0x1p-11f, 1.0f + 0x1p-9f},      // a tie the other way
        {0.99999994f, 1.0f},
        {65519.0f, 65504.0f},
        {70000.0f, 65504.0f},
        {-1e9f, -65504.0f},
        {0x1p-14f, 0x1p-14f},                       // the smallest normal half
        {0x1p-24f, 0x1p-24f},                       // the smallest half
        {0x1p-25f, 0.0f},                           // a tie at the bottom
        {3 * 0x1p-26f, 0x1p-24f},
        {-1.5f * 0x1p-24f, -2 * 0x1p-24f},
    };
    std::vector<float> values;
    for (const auto& n : named)
        values.push_back(n.in);
    std::mt19937 gen(44);
    std::uniform_real_distribution<float> mantissa(-2.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-30, 18);
    while (values.size() % 4 != 0 || values.size() < 4000)
        values.push_back(std::ldexp(mantissa(gen), exponent(gen)));
    const int width = static_cast<int>(values.size() / 4);
    nbtest::Image in{NBRectMake4i(0, 0, width, 1), std::vector<NBVec4f>(static_cast<std::size_t>(width))};
    std::memcpy(static_cast<void*>(in.px.data()), values.data(), values.size() * sizeof(float));
    NBRef<NBBlur> pass = NBMakeRef<NBBlur>(0.0f, 0.0f); // kept in half
    pass->SetInput(0, nbtest::source(in));
    NBRef<NBBlur> last = NBMakeRef<NBBlur>(0.0f, 0.0f); // the output, in float
    last->SetInput(0, pass);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
    const nbtest::Image out = nbtest::render(last.get(), in.rect, r.get());
    std::vector<float> got(values.size());
    std::memcpy(got.data(), static_cast<const void*>(out.px.data()), got.size() * sizeof(float));
    for (std::size_t i = 0; i < std::size(named); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(named[i].out))
            << named[i].in << " gave " << got[i];
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(referenceHalf(values[i])))
            << values[i] << " gave " << got[i];
}

TEST(NBCPURenderer, ByteOutputsAndTextureRequests)
{
    NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(0.5f, 0.25f, 1.0f, 1.0f);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRendererOutput out;
    out.node = solid;
    out.rect = NBRectMake4i(0, 0, 2, 1);
    out.format = kNBFormatARGB8;
    ASSERT_EQ(r->RenderNode(out), 0);
    const auto* p = static_cast<const unsigned char*>(out.bitmap->GetData());
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 64);
    EXPECT_EQ(p[3], 255);
    NBRendererOutput tex;
    tex.node = solid;
    tex.rect = NBRectMake4i(0, 0, 2, 1);
    tex.location = kNBBufferGLTexture;
    EXPECT_EQ(r->RenderNode(tex), 2); // the CPU renderer makes no textures
    // An empty graph renders transparent.
    NBRendererOutput none;
    none.rect = NBRectMake4i(0, 0, 2, 2);
    none.format = kNBFormatRGBAFloat;
    EXPECT_EQ(r->RenderNode(none), 0);
    const auto* f = static_cast<const float*>(none.bitmap->GetData());
    EXPECT_EQ(f[3], 0.0f);
}

TEST(NBCPURenderer, WorkersFollowTheAffinityMaskUnlessToldOtherwise)
{
    // Pools start on the thread that first renders, with the CPUs it may
    // use; kNBOptionCores and the process-wide count come first.
    unsetenv(KWInfo::kThreadsEnvironmentVariable);
    const int usable = KWInfo::getUsableCPU();
    const int some = std::min(usable, 3);
    auto workers = [](int option) {
        return [option] {
            NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
            if (option)
                r->SetOption(kNBOptionCores, option);
            return r->GetWorkerCount();
        };
    };
    EXPECT_EQ(nbtest::onThreadPinnedTo(1, workers(0)), 1);
    EXPECT_EQ(nbtest::onThreadPinnedTo(some, workers(0)), some);
    EXPECT_EQ(workers(0)(), std::min(usable, 256));
    EXPECT_EQ(nbtest::onThreadPinnedTo(1, workers(4)), 4);
    KWInfo::setWorkerCount(2);
    EXPECT_EQ(nbtest::onThreadPinnedTo(1, workers(0)), 2);
    KWInfo::setWorkerCount(0);

    // A render on one worker uses that thread alone.
    const int threads = nbtest::onThreadPinnedTo(1, [] {
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        std::set<std::thread::id> seen;
        std::mutex m;
        r->ParallelFor(64, [&](int) {
            std::lock_guard lock(m);
            seen.insert(std::this_thread::get_id());
        });
        return static_cast<int>(seen.size());
    });
    EXPECT_EQ(threads, 1);
}

// Fails each tile it is asked for: by its answer, or by throwing.
class FailingTiles : public NBNode {
public:
    explicit FailingTiles(bool throws) : _throws(throws) { SetDOD(NBRectMake4i(0, 0, 64, 64)); }
    int RenderTile(NBTile*) override
    {
        if (_throws)
            throw std::runtime_error("no tile");
        return 1;
    }

private:
    const bool _throws;
};

// Throws while the graph is planned.
class ThrowingDomain : public NBNode {
public:
    NBRect GetDOD(NBRenderer*, int, NBRect) override { throw std::runtime_error("no domain"); }
};

NBRef<NBNode> gammaOver(NBRef<NBNode> input)
{
    NBRef<NBGamma> gamma = NBMakeRef<NBGamma>();
    gamma->SetInput(0, input);
    return gamma;
}

// A render ends with status 2, in the renderer's status option too, when a
// tile fails (the output's own or, fused or not, a per-pixel reader's
// input's, by its answer or by throwing) or when planning throws; the same
// renderer then renders the next request.
TEST(NBCPURenderer, FailedTilesAndPlansEndTheRenderWithStatus2)
{
    const struct {
        const char* name;
        NBRef<NBNode> graph;
    } cases[] = {
        {"a tile answers 1", NBMakeRef<FailingTiles>(false)},
        {"a tile throws", NBMakeRef<FailingTiles>(true)},
        {"an input's tile answers 1", gammaOver(NBMakeRef<FailingTiles>(false))},
        {"an input's tile throws", gammaOver(NBMakeRef<FailingTiles>(true))},
        {"planning throws", NBMakeRef<ThrowingDomain>()},
    };
    for (const auto& c : cases) {
        for (const bool fused : {false, true}) {
            NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
            r->SetFusedTiles(fused);
            NBRendererOutput out;
            out.node = c.graph;
            out.rect = NBRectMake4i(0, 0, 64, 64);
            out.format = kNBFormatRGBAFloat;
            EXPECT_EQ(r->RenderNode(out), 2) << c.name << (fused ? ", fused" : "");
            EXPECT_EQ(r->GetOption(kNBOptionStatus), 2) << c.name << (fused ? ", fused" : "");
            out.node = NBMakeRef<NBSolidColor>(0.5f, 0.5f, 0.5f, 1.0f);
            EXPECT_EQ(r->RenderNode(out), 0) << c.name << (fused ? ", fused" : "");
            EXPECT_EQ(r->GetOption(kNBOptionStatus), 0) << c.name << (fused ? ", fused" : "");
        }
    }
}

} // namespace nbcpurenderer_test

// The result memory kept between renders is the last large render's
// working set: after any sequence of renders, what a renderer keeps is what
// fresh ones keep after that render alone (and the small ones after it)
// (before, the blocks of every size a moving scene ever asked for stayed,
// up to the cap).
TEST(NBCPURenderer, KeepsOnlyTheLastLargeRendersBuffers)
{
    auto graph = [] {
        NBRef<NBBlur> blur = NBMakeRef<NBBlur>(2.0f, 2.0f);
        blur->SetInput(0, NBMakeRef<NBSolidColor>(0.5f, 0.25f, 1.0f, 1.0f));
        return blur;
    };
    auto render = [&](NBCPURenderer& r, NBRect rect) {
        NBRendererOutput out;
        out.node = graph();
        out.rect = rect;
        out.format = kNBFormatARGB8;
        ASSERT_EQ(r.RenderNode(out), 0);
    };
    auto keptAfterOne = [&](NBRect rect) {
        NBRef<NBCPURenderer> fresh = NBMakeRef<NBCPURenderer>();
        render(*fresh, rect);
        return fresh->KeptBufferBytes();
    };
    const NBRect small = NBRectMake4i(0, 0, 64, 64), wide = NBRectMake4i(-30, 5, 400, 90),
                 large = NBRectMake4i(0, 0, 500, 380);
    // A render that asks for less than a sixteenth of what is kept (small
    // after large: a glyph's image drawn between frames) frees nothing, and
    // its own blocks stay through the next larger render: then the kept
    // bytes are those of the renders named in `kept`.
    const struct {
        std::vector<NBRect> renders;
        std::vector<NBRect> kept;
    } cases[] = {
        {{small}, {small}},
        {{small, large}, {large}},
        {{large, wide, small}, {small}},
        {{small, large, large, wide}, {wide}},
        {{wide, small, wide, large}, {large}},
        {{large, small}, {large, small}},
        {{large, small, large}, {large, small}},
        {{large, small, large, large}, {large}},
        {{wide, small, wide, large, small}, {large, small}},
    };
    for (const auto& c : cases) {
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        for (const NBRect& rect : c.renders)
            render(*r, rect);
        std::size_t expected = 0;
        for (const NBRect& rect : c.kept)
            expected += keptAfterOne(rect);
        EXPECT_GT(expected, 0u);
        EXPECT_EQ(r->KeptBufferBytes(), expected) << c.renders.size() << " renders";
    }
}

namespace nbcpurenderer_fused_test {

// Turned, scaled and moved random stills over a background, blended with
// opacities; one still gamma-corrected after its transform (a chain of two
// per-pixel steps over a sampled source), one blurred (a node that reads
// neighbours, whose input must be a whole result).
NBRef<NBNode> layeredStills()
{
    NBRef<NBNode> background(new NBCrop(0, 0, 300, 200));
    background->SetInput(0, NBMakeRef<NBSolidColor>(0.1f, 0.12f, 0.16f, 1.0f));
    NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
    blend->set(0, background, kNBBlendOver, 1.0f, 0);
    for (int i = 0; i < 5; ++i) {
        const nbtest::Image still = nbtest::randomImage(NBRectMake4i(0, 0, 120, 80), 17u + static_cast<unsigned>(i));
        const double angle = 0.35 * i + 0.1, scale = 0.7 + 0.15 * i;
        const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        const double h[9] = {c, -s, 40.0 + 45.0 * i, s, c, 20.0 + 25.0 * i, 0, 0, 1};
        NBRef<NBTransform> map(NBTransform::MakeFrom3x3(h));
        NBRef<NBXForm> xform = NBMakeRef<NBXForm>();
        xform->SetTransform(map.get());
        xform->SetInput(0, nbtest::source(still));
        NBRef<NBNode> layer = xform;
        if (i == 2) {
            NBRef<NBGamma> gamma = NBMakeRef<NBGamma>();
            gamma->SetParameter(0, 0.8f, 1.2f, 1.0f, 1.0f);
            gamma->SetInput(0, layer);
            layer = gamma;
        } else if (i == 4) {
            NBRef<NBBlur> blur = NBMakeRef<NBBlur>(3.0f, 1.5f);
            blur->SetInput(0, layer);
            layer = blur;
        }
        blend->set(i + 1, layer, i == 3 ? kNBBlendScreen : kNBBlendOver, 0.5f + 0.1f * i, 0);
    }
    return blend;
}

nbtest::Image renderWith(NBNode* node, NBRect rect, bool fused, int threads, NBFormat inter, std::size_t* kept = nullptr)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    r->SetFusedTiles(fused);
    r->SetOption(kNBOptionCores, threads);
    r->SetOption(kNBOptionIntermediateFormat, inter);
    nbtest::Image out = nbtest::render(node, rect, r.get());
    if (kept)
        *kept = r->KeptBufferBytes();
    return out;
}

bool sameBytes(const nbtest::Image& a, const nbtest::Image& b)
{
    return a.rect == b.rect && a.px.size() == b.px.size() &&
           std::memcmp(a.px.data(), b.px.data(), a.px.size() * sizeof(NBVec4f)) == 0;
}

// Pixels more than `limit` apart in some channel.
long pixelsBeyond(const nbtest::Image& a, const nbtest::Image& b, float limit)
{
    long n = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) {
        const NBVec4f p = a.px[i], q = b.px[i];
        n += std::max({std::fabs(p.x - q.x), std::fabs(p.y - q.y), std::fabs(p.z - q.z), std::fabs(p.w - q.w)}) > limit;
    }
    return n;
}

// Fused tiles give the pixels of whole results within the golden rule
// (every channel within 2/255, at most 0.1 % beyond 1/255), and the same
// bytes whatever the threads; requests that start off the tile grid and
// cut the layers included, in float and half working formats.
TEST(NBCPURendererFused, ChainsOfPerPixelNodesGiveThePixelsOfWholeResults)
{
    NBRef<NBNode> graph = layeredStills();
    const struct {
        NBRect rect;
        NBFormat inter;
    } cases[] = {
        {NBRectMake4i(0, 0, 300, 200), kNBFormatRGBAFloat},
        {NBRectMake4i(0, 0, 300, 200), kNBFormatRGBAHalf},
        {NBRectMake4i(13, -7, 251, 150), kNBFormatRGBAHalf},
        {NBRectMake4i(-40, 30, 77, 230), kNBFormatRGBAFloat},
    };
    for (const auto& c : cases) {
        const nbtest::Image pages = renderWith(graph.get(), c.rect, false, 1, c.inter);
        const nbtest::Image one = renderWith(graph.get(), c.rect, true, 1, c.inter);
        const nbtest::Image eight = renderWith(graph.get(), c.rect, true, 8, c.inter);
        EXPECT_LE(nbtest::maxError(pages, one), 2.0f / 255.0f) << c.inter;
        EXPECT_LE(pixelsBeyond(pages, one, 1.0f / 255.0f) * 1000, static_cast<long>(pages.px.size())) << c.inter;
        EXPECT_TRUE(sameBytes(one, eight)) << "1 and 8 threads differ, format " << c.inter;
        // The layers cover a good part of the request (the case is not empty).
        NBRef<NBNode> background = static_cast<NBGLMultiBlend*>(graph.get())->GetInput(0);
        const nbtest::Image bare = renderWith(background.get(), c.rect, false, 1, c.inter);
        EXPECT_GT(pixelsBeyond(one, bare, 1.0f / 255.0f) * 20, static_cast<long>(one.px.size()));
    }
}

// The per-pixel nodes of a fused chain get no result of their own: a graph
// of crops, a gamma and blends over solid colours, drawn into a float
// bitmap of the request, allocates no result memory at all when fused.
TEST(NBCPURendererFused, FusedNodesAllocateNoResults)
{
    NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
    for (int i = 0; i < 4; ++i) {
        NBRef<NBNode> crop(new NBCrop(10.0f * i, 7.0f * i, 200.0f - 20.0f * i, 150.0f - 9.0f * i));
        crop->SetInput(0, NBMakeRef<NBSolidColor>(0.2f * i, 0.5f, 0.9f - 0.2f * i, 0.4f + 0.15f * i));
        NBRef<NBGamma> gamma = NBMakeRef<NBGamma>();
        gamma->SetParameter(0, 0.8f, 1.1f, 1.0f, 1.0f);
        gamma->SetInput(0, crop);
        blend->set(i, gamma, i == 2 ? kNBBlendMultiply : kNBBlendOver, 0.9f, 0);
    }
    const NBRect rect = NBRectMake4i(-5, -3, 210, 160);
    std::size_t pagesKept = 0, fusedKept = 0;
    const nbtest::Image pages = renderWith(blend.get(), rect, false, 2, kNBFormatRGBAHalf, &pagesKept);
    const nbtest::Image fused = renderWith(blend.get(), rect, true, 2, kNBFormatRGBAHalf, &fusedKept);
    EXPECT_GT(pagesKept, 0u);
    EXPECT_EQ(fusedKept, 0u);
    EXPECT_LE(nbtest::maxError(pages, fused), 2.0f / 255.0f);
}

// Three 8-bit stills, edge-extended and turned by `angle` over a solid.
NBRef<NBNode> turnedStills(double angle, unsigned seed)
{
    NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
    NBRef<NBNode> background(new NBCrop(0, 0, 200, 150));
    background->SetInput(0, NBMakeRef<NBSolidColor>(0.2f, 0.1f, 0.1f, 1.0f));
    blend->set(0, background, kNBBlendOver, 1.0f, 0);
    for (int i = 0; i < 3; ++i) {
        const nbtest::Image still = nbtest::randomImage(NBRectMake4i(0, 0, 90, 60), seed + static_cast<unsigned>(i));
        NBRef<NBBitmap> bytes = NBMakeRef<NBBitmap>(still.rect, kNBFormatRGBA8);
        bytes->WriteTile(still.rect, still.px.data(), still.rect.Width());
        NBRef<NBTextureWrap> wrap = NBMakeRef<NBTextureWrap>(NBTextureWrap::kClamp);
        wrap->SetCropRect(NBRectMake4i(-1, -1, 91, 61));
        wrap->SetInput(0, NBMakeRef<NBBitmapLoader>(bytes.get()));
        const double a = angle + 0.4 * i, c = std::cos(a), s = std::sin(a);
        const double h[9] = {c, -s, 50.0 + 40.0 * i, s, c, 20.0 + 20.0 * i, 0, 0, 1};
        NBRef<NBTransform> map(NBTransform::MakeFrom3x3(h));
        NBRef<NBXForm> xform = NBMakeRef<NBXForm>();
        xform->SetTransform(map.get());
        xform->SetInput(0, wrap);
        blend->set(i + 1, xform, kNBBlendOver, 0.8f, 0);
    }
    return blend;
}

// Fused renders keep each still's edge-extended result between renders:
// the next frame, with other transforms and new nodes over the same
// pixels, finds all three and gives the bytes it gives without them; other
// pixels are other keys. Without a limit nothing is kept.
TEST(NBCPURendererFused, StillsAreKeptBetweenRenders)
{
    const NBRect rect = NBRectMake4i(0, 0, 200, 150);
    NBCPURenderer::ClearPageCache();
    NBCPURenderer::SetPageCacheLimit(std::size_t(64) << 20);
    const NBCPURenderer::PageCacheCounts start = NBCPURenderer::GetPageCacheCounts();
    const nbtest::Image first = renderWith(turnedStills(0.1, 5u).get(), rect, true, 2, kNBFormatRGBAHalf);
    const NBCPURenderer::PageCacheCounts afterFirst = NBCPURenderer::GetPageCacheCounts();
    EXPECT_EQ(afterFirst.hits, start.hits);
    EXPECT_EQ(afterFirst.entries, 3u);
    const nbtest::Image second = renderWith(turnedStills(0.3, 5u).get(), rect, true, 3, kNBFormatRGBAHalf);
    const NBCPURenderer::PageCacheCounts afterSecond = NBCPURenderer::GetPageCacheCounts();
    EXPECT_EQ(afterSecond.hits, afterFirst.hits + 3);
    EXPECT_EQ(afterSecond.entries, 3u);

    NBCPURenderer::ClearPageCache();
    const nbtest::Image secondAfresh = renderWith(turnedStills(0.3, 5u).get(), rect, true, 1, kNBFormatRGBAHalf);
    EXPECT_TRUE(sameBytes(second, secondAfresh));
    const nbtest::Image pages = renderWith(turnedStills(0.3, 5u).get(), rect, false, 1, kNBFormatRGBAHalf);
    EXPECT_LE(nbtest::maxError(pages, second), 2.0f / 255.0f);
    EXPECT_FALSE(sameBytes(first, second)); // the stills turned

    const long hits = NBCPURenderer::GetPageCacheCounts().hits;
    renderWith(turnedStills(0.3, 9u).get(), rect, true, 2, kNBFormatRGBAHalf);
    EXPECT_EQ(NBCPURenderer::GetPageCacheCounts().hits, hits);
    EXPECT_EQ(NBCPURenderer::GetPageCacheCounts().entries, 6u);

    NBCPURenderer::SetPageCacheLimit(0);
    EXPECT_EQ(NBCPURenderer::GetPageCacheCounts().entries, 0u);
    renderWith(turnedStills(0.3, 5u).get(), rect, true, 2, kNBFormatRGBAHalf);
    EXPECT_EQ(NBCPURenderer::GetPageCacheCounts().entries, 0u);
    NBCPURenderer::ClearPageCache();
}

// The result memory of a run of frames does not grow with their count: 600
// frames of stills turning through a 60-frame cycle hold at most what the
// first 60 held, counted by the renderer's own block pool and the kept
// stills' cache (one tile thread, so the counts do not hang on how tiles
// interleave). Fused renders hold less than whole results do.
TEST(NBCPURendererFused, ResultMemoryDoesNotGrowWithTheFrameCount)
{
    const NBRect rect = NBRectMake4i(0, 0, 200, 150);
    std::size_t peaks[2] = {0, 0};
    for (const bool fused : {false, true}) {
        NBCPURenderer::ClearPageCache();
        NBCPURenderer::SetPageCacheLimit(std::size_t(64) << 20);
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        r->SetFusedTiles(fused);
        r->SetOption(kNBOptionCores, 1);
        r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAHalf);
        std::size_t peakAt60 = 0, cacheAt60 = 0, cacheMost = 0;
        for (int frame = 0; frame < 600; ++frame) {
            nbtest::render(turnedStills(0.05 * (frame % 60), 21u).get(), rect, r.get());
            cacheMost = std::max(cacheMost, NBCPURenderer::GetPageCacheCounts().bytes);
            if (frame == 59) {
                peakAt60 = r->PeakBufferBytes();
                cacheAt60 = cacheMost;
            }
        }
        SCOPED_TRACE(fused ? "fused" : "whole results");
        EXPECT_GT(peakAt60, 0u);
        EXPECT_EQ(r->PeakBufferBytes(), peakAt60);
        EXPECT_EQ(cacheMost, cacheAt60);
        if (fused) {
            EXPECT_GT(cacheAt60, 0u); // the stills are kept
        }
        peaks[fused ? 1 : 0] = peakAt60;
    }
    EXPECT_LT(peaks[1], peaks[0]);
    NBCPURenderer::SetPageCacheLimit(0);
    NBCPURenderer::ClearPageCache();
}

// Fused renders read a conversion's tone curves from tables: within 1e-3 of
// the curves themselves (a quarter of a level in 8 bits) for curves with a
// linear toe and for pure powers, both ways, including the darkest values.
TEST(NBCPURendererFused, TabulatedToneCurvesStayWithinAQuarterLevel)
{
    nbtest::Image dark = nbtest::randomImage(NBRectMake4i(0, 0, 160, 90), 31u, 0);
    for (std::size_t i = 0; i < dark.px.size(); i += 3) // a third very dark, down to 2^-20
        dark.px[i] = NBVec4f{dark.px[i].x * 1e-3f, dark.px[i].y * 1e-5f, dark.px[i].z * 1e-6f, dark.px[i].w};
    const struct {
        int from, to;
    } cases[] = {{13, 8}, {8, 13}, {4, 8}, {8, 4}, {1, 8}, {8, 1}};
    for (const auto& c : cases) {
        NBRef<NBColorConform> conform = NBMakeRef<NBColorConform>();
        ASSERT_TRUE(conform->SetConversion(NBColorGamma{0, c.from, 0}, NBColorGamma{0, c.to, 0}));
        conform->SetPremultiplyState(true, true);
        conform->SetInput(0, nbtest::source(dark));
        const nbtest::Image exact = renderWith(conform.get(), dark.rect, false, 1, kNBFormatRGBAFloat);
        const nbtest::Image tabled = renderWith(conform.get(), dark.rect, true, 2, kNBFormatRGBAFloat);
        EXPECT_LE(nbtest::maxError(exact, tabled), 1e-3f) << c.from << " to " << c.to;
        EXPECT_GT(nbtest::maxError(exact, static_cast<const nbtest::Image&>(dark)), 0.01f) << "the conversion changes the pixels";
    }
}

} // namespace nbcpurenderer_fused_test
